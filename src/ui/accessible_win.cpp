/*
 * Implements the reference-counted IAccessible object behind AccessibleAnswer. It reads the
 * window's name, role, value and state from an AccessibleSource, and it exposes the source's parts
 * as simple children numbered from 1. Questions about the window itself, such as parent, location,
 * navigation away from it, and focus or hits outside the parts, go to the system's standard client
 * object. AccessibleAnswer creates the object on the first WM_GETOBJECT for OBJID_CLIENT and holds
 * one reference. After Disconnect, the methods that test source_ answer CO_E_OBJNOTCONNECTED, even
 * while readers still hold references. The Announce functions raise WinEvents so readers query
 * again.
 */
#include "ui/accessible_win.h"

#include <oleacc.h>

namespace ui {
namespace {

// The child a question is about: 0 for the window's part itself, n for its
// n-th inner part; -1 when the variant names nothing of ours.
long ChildOf(const VARIANT& child, std::size_t parts) {
  // Only VT_I4 ids are understood. For example, with 3 parts, CHILDID_SELF gives 0, 2 gives 2, and
  // 4 or -5 give -1. Passing parts = 0 turns this into a test for the window itself.
  if (child.vt != VT_I4) return -1;
  if (child.lVal == CHILDID_SELF) return 0;
  return child.lVal >= 1 && static_cast<std::size_t>(child.lVal) <= parts ? child.lVal : -1;
}

// The caller owns the BSTR. An empty text gives a null BSTR and S_FALSE, which MSAA reads as
// having no value.
HRESULT Text(const std::wstring& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (text.empty()) return S_FALSE;
  *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

class AccessibleAnswer::Object final : public IAccessible {
 public:
  // Starts with the one reference AccessibleAnswer holds. standard_ stays null if the system
  // object cannot be made, and each use of it checks for that.
  Object(HWND window, AccessibleSource& source) : window_(window), source_(&source) {
    // The system's object of the same window, for what it knows better.
    ::CreateStdAccessibleObject(window, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&standard_));
  }

  // Clears source_ so later calls answer "not connected", and gives back the standard object. A
  // second call finds both already null and releases nothing.
  void Disconnect() {
    source_ = nullptr;
    if (standard_) standard_->Release();
    standard_ = nullptr;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    // IDispatch is answered with the same pointer because IAccessible derives from it.
    if (id == IID_IUnknown || id == IID_IDispatch || id == IID_IAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // At zero, Disconnect runs first so the standard object is released if it is still held. It is
    // normally already cleared by AccessibleAnswer::Disconnect.
    const LONG left = ::InterlockedDecrement(&references_);
    if (left == 0) {
      Disconnect();
      delete this;
    }
    return left;
  }

  // IDispatch: readers call IAccessible directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // Reporting zero type infos tells callers there is nothing to get from GetTypeInfo.
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!source_) return CO_E_OBJNOTCONNECTED;
    return standard_ ? standard_->get_accParent(parent) : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (!source_) return CO_E_OBJNOTCONNECTED;
    if (!count) return E_POINTER;
    const std::size_t parts = source_->DescribeParts().size();
    // A window without parts reports the system's count, which covers its child windows. With
    // parts, only the parts are counted; for example, 3 links give 3.
    if (parts == 0 && standard_) return standard_->get_accChildCount(count);
    *count = static_cast<long>(parts);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!source_) return CO_E_OBJNOTCONNECTED;
    if (!out) return E_POINTER;
    *out = nullptr;
    if (source_->DescribeParts().empty() && standard_) return standard_->get_accChild(child, out);
    // Parts are simple elements, not objects. A valid part id gets S_FALSE with a null pointer,
    // which tells the reader to ask this object with that id. Self or an unknown id gets
    // E_INVALIDARG.
    return ChildOf(child, source_->DescribeParts().size()) > 0 ? S_FALSE : E_INVALIDARG;  // simple elements
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    // About resolves the id, so name, value, role and default action share one path.
    return About(child, [&](const AccessiblePart& part) { return Text(part.name, name); });
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return About(child, [&](const AccessiblePart& part) { return Text(part.value, value); });
  }
  // No description, help or shortcut is offered; Nothing answers null with S_FALSE.
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* text) override { return Nothing(text); }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return About(child, [&](const AccessiblePart& part) {
      if (!role) return E_POINTER;
      role->vt = VT_I4;
      role->lVal = part.role;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    // The pointer is checked here because the lambda writes through it before About could check
    // anything.
    if (!state) return E_POINTER;
    const HRESULT result = About(child, [&](const AccessiblePart& part) {
      state->vt = VT_I4;
      state->lVal = part.state;
      return S_OK;
    });
    // The window's own state (visible, focused, ...) from the system.
    VARIANT own;
    ::VariantInit(&own);
    // The system's bits are ORed in only for the window itself, since ChildOf with 0 parts gives 0
    // only for CHILDID_SELF. A part's id gets just its own state.
    if (SUCCEEDED(result) && standard_ && ChildOf(child, 0) == 0 && SUCCEEDED(standard_->get_accState(child, &own)) &&
        own.vt == VT_I4) {
      state->lVal |= own.lVal;
    }
    return result;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* text) override { return Nothing(text); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    if (topic) *topic = 0;
    return Nothing(file);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* text) override { return Nothing(text); }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (!source_) return CO_E_OBJNOTCONNECTED;
    if (!focus) return E_POINTER;
    // The first part marked focused is reported by its 1-based id; for example, the second link
    // gives 2. Otherwise the system says whether the window or a child window has focus.
    const auto parts = source_->DescribeParts();
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].state & STATE_SYSTEM_FOCUSED) {
        focus->vt = VT_I4;
        focus->lVal = static_cast<long>(i + 1);
        return S_OK;
      }
    }
    if (standard_) return standard_->get_accFocus(focus);
    focus->vt = VT_EMPTY;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    // Nothing here is selectable, so the answer is always an empty selection, or "not connected".
    if (selection) selection->vt = VT_EMPTY;
    return source_ ? S_FALSE : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return About(child, [&](const AccessiblePart& part) {
      // Links answer "Jump". Other parts get an empty text, and therefore S_FALSE from Text.
      return Text(part.role == ROLE_SYSTEM_LINK ? L"Jump" : L"", action);
    });
  }
  HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override {
    // Selection is not supported, so the member is reported as not found.
    return source_ ? DISP_E_MEMBERNOTFOUND : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* width, long* height, VARIANT child) override {
    if (!source_) return CO_E_OBJNOTCONNECTED;
    if (!x || !y || !width || !height) return E_POINTER;
    const auto parts = source_->DescribeParts();
    const long index = ChildOf(child, parts.size());
    if (index < 0) return E_INVALIDARG;
    // The window's own place comes from the system.
    if (index == 0) return standard_ ? standard_->accLocation(x, y, width, height, child) : S_FALSE;
    // Part rectangles are already in screen coordinates, so only the size is derived. For example,
    // {10,20,60,36} gives x 10, y 20, width 50 and height 16.
    const RECT& at = parts[index - 1].screen;
    *x = at.left, *y = at.top, *width = at.right - at.left, *height = at.bottom - at.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    if (!source_) return CO_E_OBJNOTCONNECTED;
    if (!end) return E_POINTER;
    end->vt = VT_EMPTY;
    const long count = static_cast<long>(source_->DescribeParts().size());
    const long from = ChildOf(start, static_cast<std::size_t>(count));
    if (from < 0) return E_INVALIDARG;
    // Without parts, or when starting from the window in any direction except into its children,
    // the system navigates, for example to sibling windows.
    if (count == 0 || (from == 0 && direction != NAVDIR_FIRSTCHILD && direction != NAVDIR_LASTCHILD)) {
      return standard_ ? standard_->accNavigate(direction, start, end) : S_FALSE;
    }
    long to = 0;
    // The parts form a flat list. From part 2 of 3, NEXT gives 3 and PREVIOUS gives 1. From part
    // 3, NEXT gives 0, and FIRSTCHILD from any part also gives 0; both end as S_FALSE.
    switch (direction) {
      case NAVDIR_FIRSTCHILD: to = from == 0 ? 1 : 0; break;
      case NAVDIR_LASTCHILD: to = from == 0 ? count : 0; break;
      case NAVDIR_NEXT: case NAVDIR_DOWN: case NAVDIR_RIGHT: to = from < count ? from + 1 : 0; break;
      case NAVDIR_PREVIOUS: case NAVDIR_UP: case NAVDIR_LEFT: to = from > 1 ? from - 1 : 0; break;
      default: return E_INVALIDARG;
    }
    if (to == 0) return S_FALSE;
    end->vt = VT_I4;
    end->lVal = to;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override {
    if (!source_) return CO_E_OBJNOTCONNECTED;
    if (!hit) return E_POINTER;
    const auto parts = source_->DescribeParts();
    // The point and the part rectangles are both screen coordinates, and the first part containing
    // the point wins. Outside every part, the system answers.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (::PtInRect(&parts[i].screen, POINT{x, y})) {
        hit->vt = VT_I4;
        hit->lVal = static_cast<long>(i + 1);
        return S_OK;
      }
    }
    if (standard_) return standard_->accHitTest(x, y, hit);
    hit->vt = VT_EMPTY;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (!source_) return CO_E_OBJNOTCONNECTED;
    const long index = ChildOf(child, source_->DescribeParts().size());
    if (index < 0) return E_INVALIDARG;
    // The window itself has no default action. A part's action comes from the source, and false
    // from ActivatePart is reported as no such member.
    if (index == 0 || !source_->ActivatePart(static_cast<std::size_t>(index - 1))) return DISP_E_MEMBERNOTFOUND;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  // The destructor is private, so the object is only ever freed by Release.
  ~Object() = default;

  template <class Answer>
  HRESULT About(const VARIANT& child, Answer answer) {
    if (!source_) return CO_E_OBJNOTCONNECTED;
    const auto parts = source_->DescribeParts();
    const long index = ChildOf(child, parts.size());
    if (index < 0) return E_INVALIDARG;
    return answer(index == 0 ? source_->DescribeSelf() : parts[index - 1]);
  }

  // Used for properties that are never offered.
  HRESULT Nothing(BSTR* text) {
    if (!text) return E_POINTER;
    *text = nullptr;
    return source_ ? S_FALSE : CO_E_OBJNOTCONNECTED;
  }

  // Starts at 1 for AccessibleAnswer's reference. It is changed only with interlocked operations,
  // so AddRef and Release from different threads stay consistent.
  LONG references_ = 1;
  HWND window_;
  // Null after Disconnect, and the methods that answer about the window test it first.
  AccessibleSource* source_;
  IAccessible* standard_ = nullptr;
};

// Disconnects so a reader still holding the object cannot reach the source after the window goes.
AccessibleAnswer::~AccessibleAnswer() { Disconnect(); }

LRESULT AccessibleAnswer::Answer(HWND window, AccessibleSource& source, WPARAM w, LPARAM l) {
  // The truncation to LONG is needed because WM_GETOBJECT carries the object id as a 32-bit value
  // in a 64-bit lParam.
  if (static_cast<LONG>(l) != OBJID_CLIENT) return 0;
  // The object is made once and reused. LresultFromObject takes its own reference for the reader.
  if (!object_) object_ = new Object(window, source);
  return ::LresultFromObject(IID_IAccessible, w, static_cast<IAccessible*>(object_));
}

// Disconnecting before the release matters when a reader still holds a reference: those calls then
// answer CO_E_OBJNOTCONNECTED instead of reaching a source that may be gone.
void AccessibleAnswer::Disconnect() {
  if (!object_) return;
  object_->Disconnect();
  object_->Release();
  object_ = nullptr;
}

// Events use OBJID_CLIENT, the same object id that Answer serves, so readers ask this object
// again.
void AnnounceNameChange(HWND window) { ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, CHILDID_SELF); }
void AnnounceValueChange(HWND window) {
  ::NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}
// child is the same 1-based id that get_accFocus reports.
void AnnounceFocus(HWND window, long child) { ::NotifyWinEvent(EVENT_OBJECT_FOCUS, window, OBJID_CLIENT, child); }

}  // namespace ui

// What a screen reader learns of a window the wizard draws itself: an
// IAccessible (MSAA) answering WM_GETOBJECT with the part's name, role,
// value and state, and for a text with links each link as a child that can
// be focused and opened. What the system knows of any window (its place,
// its parent, the windows inside it) comes from the system's own object,
// to which every other question is passed on.
#pragma once

#include <windows.h>
#undef LoadString

#include <string>
#include <utility>
#include <vector>

namespace ui {

struct AccessiblePart {
  AccessiblePart(std::wstring n, long r, std::wstring v = {}, long s = 0)
      : name(std::move(n)), role(r), value(std::move(v)), state(s) {}

  std::wstring name;
  long role = 0;        // ROLE_SYSTEM_*
  std::wstring value;   // a link's address, a bar's percentage
  long state = 0;       // STATE_SYSTEM_* beyond those of its window
  RECT screen{};        // a child part's place on the screen
};

// Implemented by the window the object speaks for.
class AccessibleSource {
 public:
  virtual AccessiblePart DescribeSelf() const = 0;
  // The parts inside it (the links of a text), numbered from 1.
  virtual std::vector<AccessiblePart> DescribeParts() const { return {}; }
  // Does what the part's default action says; false when it has none.
  virtual bool ActivatePart(std::size_t /*index from 0*/) { return false; }

 protected:
  ~AccessibleSource() = default;
};

// The object of one window, made at the first WM_GETOBJECT and disconnected
// when the window goes (a reader holding it gets "not connected" after).
class AccessibleAnswer {
 public:
  AccessibleAnswer() = default;
  ~AccessibleAnswer();
  AccessibleAnswer(const AccessibleAnswer&) = delete;
  AccessibleAnswer& operator=(const AccessibleAnswer&) = delete;

  // The answer to WM_GETOBJECT for the client area; 0 (the system's
  // answer) for any other object id.
  LRESULT Answer(HWND window, AccessibleSource& source, WPARAM w, LPARAM l);
  void Disconnect();

 private:
  class Object;
  Object* object_ = nullptr;
};

// Tells readers that the name (or value) of the window's part changed.
void AnnounceNameChange(HWND window);
void AnnounceValueChange(HWND window);
// Tells readers that keyboard focus moved to the part `child` (1-based) of the window.
void AnnounceFocus(HWND window, long child);

}  // namespace ui

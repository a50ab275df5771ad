// The small template that implements IUnknown for one COM interface: the
// object answers IUnknown and Interface with itself, counts its references
// from 0 with interlocked operations and deletes itself at the last Release.
#pragma once

#include <windows.h>
#include <objidl.h>

namespace net {

template <class Interface>
class InterfaceObjectT : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, __uuidof(Interface))) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = ::InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  virtual ~InterfaceObjectT() = default;

 private:
  LONG references_ = 0;
};

}  // namespace net

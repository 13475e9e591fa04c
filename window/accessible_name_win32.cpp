/*
 * Makes assistive technologies read a chosen name for a control by subclassing its window. The
 * name is stored as a window property; when the window is asked for its client object, the
 * subclass procedure wraps the system's accessible object in one that answers the name itself and
 * forwards the other accessibility queries. The wrapper is reference-counted and copies the name,
 * so it may outlive the window or a later renaming. The stored name and the subclass are removed
 * together when the window is destroyed.
 */
#include "window/accessible_name_win32.h"

// clang-format off
#include <commctrl.h>
#include <oleacc.h>
// clang-format on

namespace halvex {

namespace {

constexpr UINT_PTR kSubclassId = 1;

// The type is tested first because lVal is meaningful only for VT_I4; a variant of another type
// does not count as the control itself.
bool IsSelf(const VARIANT& child) {
  return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The system's accessible object of a control, under another name. Everything else is the
// system object's answer; the children (none, for the controls named here) are its too.
class NamedAccessible final : public IAccessible, public IOleWindow {
 public:
  // Takes over the caller's reference to standard without adding one; the last Release gives it
  // up. The name is copied.
  NamedAccessible(IAccessible* standard, HWND window, const std::u16string& name)
      : m_standard(standard), m_window(window), m_name(name) {}
  NamedAccessible(const NamedAccessible&) = delete;
  NamedAccessible& operator=(const NamedAccessible&) = delete;

  // IUnknown, IDispatch and IAccessible yield the same pointer, as COM requires one identity per
  // object. IOleWindow is a second base, so its cast yields a different address. On success the
  // caller owns a new reference.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible)) {
      *object = static_cast<IAccessible*>(this);
    } else if (id == __uuidof(IOleWindow)) {
      *object = static_cast<IOleWindow*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
  // The count is taken into a local because the object may be gone before the return; the last
  // release also drops the standard object.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_references;
    if (left == 0) {
      m_standard->Release();
      delete this;
    }
    return left;
  }

  // IOleWindow, by which WindowFromAccessibleObject finds the control.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = m_window;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // Only the control itself gets the kept name; a child id is passed on. The string is a fresh
  // BSTR that the caller frees, and a null from SysAllocString is reported as out of memory.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!IsSelf(child)) return m_standard->get_accName(child, name);
    if (name == nullptr) return E_POINTER;
    *name = SysAllocString(reinterpret_cast<const OLECHAR*>(m_name.c_str()));
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return m_standard->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return m_standard->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return m_standard->GetIDsOfNames(id, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argumentError) override {
    return m_standard->Invoke(member, id, locale, flags, parameters, result, exception,
                              argumentError);
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return m_standard->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    return m_standard->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return m_standard->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return m_standard->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return m_standard->get_accDescription(child, description);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return m_standard->get_accRole(child, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return m_standard->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return m_standard->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return m_standard->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return m_standard->get_accKeyboardShortcut(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    return m_standard->get_accFocus(focus);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return m_standard->get_accSelection(selection);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return m_standard->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return m_standard->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return m_standard->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return m_standard->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    return m_standard->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return m_standard->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return m_standard->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return m_standard->put_accValue(child, value);
  }

 private:
  ~NamedAccessible() = default;

  IAccessible* m_standard;
  HWND m_window;
  std::u16string m_name;
  // Starts at one for the creator, who must call Release once when finished.
  ULONG m_references = 1;
};

// The control's name, kept as a window property of the control.
constexpr wchar_t kNameProperty[] = L"HalvexAccessibleName";

std::u16string* KeptName(HWND control) {
  return static_cast<std::u16string*>(GetPropW(control, kNameProperty));
}

LRESULT CALLBACK NamedControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR) {
  // The object id is a 32-bit value: OBJID_CLIENT is -4, and in a 64-bit lParam it may come as
  // 0xFFFFFFFC or sign-extended. Cutting it to LONG makes both match.
  if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT) {
    IAccessible* standard = nullptr;
    const std::u16string* name = KeptName(window);
    if (name != nullptr &&
        SUCCEEDED(CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                            reinterpret_cast<void**>(&standard)))) {
      auto* named = new NamedAccessible(standard, window, *name);
      // The result holds its own reference, for the caller that asked.
      const LRESULT result =
          LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(named));
      // Drops the creator's reference. If LresultFromObject took none, this destroys the wrapper
      // and releases the standard object with it.
      named->Release();
      return result;
    }
  }
  // The last message a window gets, so the name is freed here and not earlier, when a query could
  // still need it. The message is then passed on for the control's own cleanup.
  if (message == WM_NCDESTROY) {
    delete static_cast<std::u16string*>(RemovePropW(window, kNameProperty));
    RemoveWindowSubclass(window, NamedControlProc, kSubclassId);
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

void SetAccessibleName(HWND control, const std::u16string& name) {
  // A kept name means that the subclass is already in place, so replacing the string is enough;
  // the property goes on pointing to the same one.
  if (std::u16string* kept = KeptName(control)) {
    *kept = name;
    return;
  }
  auto* kept = new std::u16string(name);
  // Until the property is set, the string belongs to this function; on failure it is freed and the
  // control keeps its usual name.
  if (!SetPropW(control, kNameProperty, kept)) {
    delete kept;
    return;
  }
  // The property is undone if subclassing fails. Left behind, it would leak, and a later call
  // would take it as proof of a subclass and only replace the text.
  if (!SetWindowSubclass(control, NamedControlProc, kSubclassId, 0)) {
    delete static_cast<std::u16string*>(RemovePropW(control, kNameProperty));
  }
}

}  // namespace halvex

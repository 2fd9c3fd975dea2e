// SPDX-License-Identifier: MIT
// A stand-in for Windows' uiautomationcore.dll: it tells Qt's UI Automation bridge that a client listens, and
// writes one line for every event, property change and notification the bridge raises to the file that
// KALVORO_UIA_LOG names, with what a client would read of the element at that moment.
//
// A line holds, between tabs: the time (seconds since 1970, from the clock Wine shares with its host), what
// was raised (root, event, property or notification), which one, the element's control type, "password" if
// it is a password box, its name, its value, and the new value or the notification's text.
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace uia {

// UI Automation's provider interfaces, as far as this file calls them, declared here because mingw-w64's
// headers lack the pattern providers and change from release to release.
struct ElementProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_ProviderOptions(int* options) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPatternProvider(int pattern, IUnknown** provider) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropertyValue(int property, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(ElementProvider** host) = 0;
};

struct ValueProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* readOnly) = 0;
};
constexpr IID kValueProviderId = {0xc7935180, 0x6fb3, 0x4201, {0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a}};

constexpr int kValuePattern = 10002;
constexpr int kControlTypeProperty = 30003;
constexpr int kNameProperty = 30005;
constexpr int kIsPasswordProperty = 30019;
constexpr int kToggleStateProperty = 30086;

struct Named {
  int id;
  const char* name;
};

// The events and property changes Qt raises, and the live region's, which it does not.
constexpr Named kEvents[] = {
    {20005, "Focus"},        {20012, "ElementSelected"}, {20014, "TextSelectionChanged"}, {20015, "TextChanged"},
    {20016, "WindowOpened"}, {20017, "WindowClosed"},    {20024, "LiveRegionChanged"}};
constexpr Named kProperties[] = {{30005, "Name"}, {30045, "Value"}, {30047, "RangeValue"}, {30086, "ToggleState"}};
// UI Automation's control types, from 50000 on.
constexpr const char* kControlTypes[] = {
    "Button",   "Calendar",  "CheckBox", "ComboBox",   "Edit",        "Hyperlink",   "Image",     "ListItem",
    "List",     "Menu",      "MenuBar",  "MenuItem",   "ProgressBar", "RadioButton", "ScrollBar", "Slider",
    "Spinner",  "StatusBar", "Tab",      "TabItem",    "Text",        "ToolBar",     "ToolTip",   "Tree",
    "TreeItem", "Custom",    "Group",    "Thumb",      "DataGrid",    "DataItem",    "Document",  "SplitButton",
    "Window",   "Pane",      "Header",   "HeaderItem", "Table",       "TitleBar",    "Separator"};
constexpr const char* kToggleStates[] = {"Off", "On", "Indeterminate"};
constexpr const char* kNotificationKinds[] = {"ItemAdded", "ItemRemoved", "ActionCompleted", "ActionAborted", "Other"};
constexpr const char* kNotificationProcessings[] = {"ImportantAll", "ImportantMostRecent", "All", "MostRecent",
                                                    "CurrentThenMostRecent"};

template <std::size_t N> std::string nameOf(const Named (&table)[N], int id) {
  for (const Named& named : table)
    if (named.id == id)
      return named.name;
  return std::to_string(id);
}

template <std::size_t N> std::string nameOf(const char* const (&names)[N], int first, int id) {
  return id >= first && id - first < static_cast<int>(N) ? names[id - first] : std::to_string(id);
}

// As UTF-8, with the tabs and line breaks that would split the line made spaces.
std::string textOf(const wchar_t* text, int length) {
  std::wstring flat(text, length);
  for (wchar_t& c : flat)
    if (c == L'\t' || c == L'\n' || c == L'\r')
      c = L' ';
  const int size = WideCharToMultiByte(CP_UTF8, 0, flat.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, flat.data(), length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::string textOf(BSTR text) { return text ? textOf(text, static_cast<int>(SysStringLen(text))) : std::string(); }

std::string textOf(const VARIANT& value, int property) {
  switch (value.vt) {
  case VT_BSTR:
    return textOf(value.bstrVal);
  case VT_I4:
    return property == kToggleStateProperty ? nameOf(kToggleStates, 0, value.lVal) : std::to_string(value.lVal);
  case VT_R8:
    return std::to_string(value.dblVal);
  case VT_BOOL:
    return value.boolVal ? "true" : "false";
  case VT_EMPTY:
    return {};
  default:
    return "(VARIANT type " + std::to_string(value.vt) + ")";
  }
}

VARIANT propertyOf(ElementProvider* element, int property) {
  VARIANT value;
  VariantInit(&value);
  if (FAILED(element->GetPropertyValue(property, &value)))
    VariantInit(&value);
  return value;
}

std::string valueOf(ElementProvider* element) {
  IUnknown* pattern = nullptr;
  if (FAILED(element->GetPatternProvider(kValuePattern, &pattern)) || !pattern)
    return {};
  std::string text;
  ValueProvider* provider = nullptr;
  if (SUCCEEDED(pattern->QueryInterface(kValueProviderId, reinterpret_cast<void**>(&provider))) && provider) {
    BSTR value = nullptr;
    if (SUCCEEDED(provider->get_Value(&value)))
      text = textOf(value);
    SysFreeString(value);
    provider->Release();
  }
  pattern->Release();
  return text;
}

// What a client reads of the element: its control type, whether it is a password box, its name and value.
std::string describe(ElementProvider* element) {
  if (!element)
    return "\t\t\t";
  VARIANT type = propertyOf(element, kControlTypeProperty);
  VARIANT password = propertyOf(element, kIsPasswordProperty);
  VARIANT name = propertyOf(element, kNameProperty);
  std::string description = (type.vt == VT_I4 ? nameOf(kControlTypes, 50000, type.lVal) : "") + "\t" +
                            (password.vt == VT_BOOL && password.boolVal ? "password" : "") + "\t" +
                            textOf(name, kNameProperty) + "\t" + valueOf(element);
  VariantClear(&type);
  VariantClear(&password);
  VariantClear(&name);
  return description;
}

void record(const std::string& raised, const std::string& which, ElementProvider* element,
            const std::string& newValue) {
  static const HANDLE log = [] {
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"KALVORO_UIA_LOG", path, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? INVALID_HANDLE_VALUE
                                             : CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }();
  if (log == INVALID_HANDLE_VALUE)
    return;
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  // FILETIME counts 100 ns from 1601.
  const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32 | now.dwLowDateTime) - 116444736000000000;
  char time[32];
  std::snprintf(time, sizeof time, "%llu.%06llu", ticks / 10000000, ticks % 10000000 / 10);
  const std::string line =
      std::string(time) + "\t" + raised + "\t" + which + "\t" + describe(element) + "\t" + newValue + "\n";
  // One write per line, so that a reader never sees half of one.
  DWORD written = 0;
  WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

} // namespace uia

// The functions Qt's bridge takes from uiautomationcore.dll; Qt 6.4 resolves them by name, later versions
// built with mingw-w64 as well. The export is spelled through a name, which clang-format takes for a type:
// after __declspec(...) its releases break the line each in its own way.
#define UIA_EXPORT __declspec(dllexport)

extern "C" {

UIA_EXPORT BOOL WINAPI UiaClientsAreListening() { return TRUE; }

UIA_EXPORT LRESULT WINAPI UiaReturnRawElementProvider(HWND, WPARAM, LPARAM, uia::ElementProvider* root) {
  uia::record("root", "", root, "");
  return 0;
}

UIA_EXPORT HRESULT WINAPI UiaHostProviderFromHwnd(HWND, uia::ElementProvider** host) {
  if (!host)
    return E_INVALIDARG;
  *host = nullptr;
  return S_OK;
}

UIA_EXPORT HRESULT WINAPI UiaRaiseAutomationEvent(uia::ElementProvider* element, int event) {
  uia::record("event", uia::nameOf(uia::kEvents, event), element, "");
  return S_OK;
}

UIA_EXPORT HRESULT WINAPI UiaRaiseAutomationPropertyChangedEvent(uia::ElementProvider* element, int property, VARIANT,
                                                                 VARIANT newValue) {
  uia::record("property", uia::nameOf(uia::kProperties, property), element, uia::textOf(newValue, property));
  return S_OK;
}

UIA_EXPORT HRESULT WINAPI UiaRaiseNotificationEvent(uia::ElementProvider* element, int kind, int processing, BSTR text,
                                                    BSTR) {
  uia::record("notification",
              uia::nameOf(uia::kNotificationKinds, 0, kind) + " " +
                  uia::nameOf(uia::kNotificationProcessings, 0, processing),
              element, uia::textOf(text));
  return S_OK;
}

} // extern "C"

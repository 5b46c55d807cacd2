// A small Win32 program for the Wine tests: run in the same Wine prefix as the program under
// test, it finds that program's top-level window by its title and reports what Win32 itself says
// about it, so the tests check the window through the system's own calls rather than pixels.
//
//   dialog_probe <command> <title> <image> [arguments]
//
// <title> is the window's exact title, <image> the file name of the executable that owns it
// (tavelo.exe). Commands:
//   wait <ms>            waits up to <ms> for the window; prints "found"
//   gone <ms>            waits up to <ms> for no such window to be left; prints "gone"
//   controls             one line per child window: class, a tab, its text (line breaks as \n;
//                        an icon control shows "<icon>")
//   rect <class>         the first child of that class: its screen rectangle as "x y width height"
//   focus                the control that has the keyboard focus: class, a tab, its text
//   client               the client area and the window's dpi: "client 1180x860 dpi 96"
//   resize <w> <h>       asks the system to make the window <w> x <h> (outer size), then prints
//                        the client area as "client" does
//   styles               the window's style bits that the window options set, one name a line
//   owner                the title of the window's owner, or "<none>"
//   close                asks the window to close as its title bar's close button does
//                        (WM_SYSCOMMAND with SC_CLOSE, handled before this returns); prints
//                        "closed" or, when the window refused, "open"
//   raise                asks the system to put the window at the top of the stacking order
//                        (SetWindowPos with HWND_TOP, without activating it)
//   class                the window's class name
//   window               the window's screen rectangle as "x y width height"
//   stack                the titles of <image>'s visible top-level windows, topmost first (the
//                        title argument is not used)
//   affinity             the window's display affinity as a number, or "unknown" where the
//                        system cannot tell
//   screen               the primary screen's size as Win32 reports it, "1280x1024" (the title
//                        and image arguments are not used)
//
// Exit code 0 when the window was found and the command done, 1 otherwise (with the reason on
// standard error). Every wait is bounded.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct target {
  std::wstring title;
  std::wstring image;
  HWND found = nullptr;
};

std::string utf8(const std::wstring& s) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, s.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring text_of(HWND hwnd) {
  // WM_GETTEXT rather than GetWindowTextW: it reaches controls of another process as well.
  const LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
  const LRESULT got = SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

std::wstring class_of(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

// The file name of the executable that owns `hwnd`.
std::wstring image_of(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return L"";
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  const BOOL ok = QueryFullProcessImageNameW(process, 0, path, &size);
  CloseHandle(process);
  if (!ok) return L"";
  std::wstring full(path, size);
  const auto slash = full.find_last_of(L"\\/");
  return slash == std::wstring::npos ? full : full.substr(slash + 1);
}

BOOL CALLBACK match_top_level(HWND hwnd, LPARAM data) {
  auto* t = reinterpret_cast<target*>(data);
  if (GetParent(hwnd) != nullptr && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) return TRUE;
  if (text_of(hwnd) != t->title) return TRUE;
  if (_wcsicmp(image_of(hwnd).c_str(), t->image.c_str()) != 0) return TRUE;
  t->found = hwnd;
  return FALSE;
}

struct stack_listing {
  std::wstring image;
  std::vector<std::wstring> titles;
};

BOOL CALLBACK list_visible(HWND hwnd, LPARAM data) {
  auto* listing = reinterpret_cast<stack_listing*>(data);
  if (IsWindowVisible(hwnd) && _wcsicmp(image_of(hwnd).c_str(), listing->image.c_str()) == 0)
    listing->titles.push_back(text_of(hwnd));
  return TRUE;
}

HWND find_window(const std::wstring& title, const std::wstring& image) {
  target t{title, image, nullptr};
  EnumWindows(&match_top_level, reinterpret_cast<LPARAM>(&t));
  return t.found;
}

std::string escaped(const std::wstring& text) {
  std::string out;
  for (char c : utf8(text)) {
    if (c == '\r') continue;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

// An icon control shows "<icon>" rather than its (empty) text.
std::wstring icon_text(HWND hwnd) {
  if (_wcsicmp(class_of(hwnd).c_str(), L"Static") != 0 || (GetWindowLongW(hwnd, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
    return L"";
  return SendMessageW(hwnd, STM_GETICON, 0, 0) ? L"<icon>" : L"";
}

struct class_search {
  std::wstring name;
  HWND found = nullptr;
};

BOOL CALLBACK match_class(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<class_search*>(data);
  if (_wcsicmp(class_of(hwnd).c_str(), search->name.c_str()) != 0) return TRUE;
  search->found = hwnd;
  return FALSE;
}

BOOL CALLBACK print_child(HWND hwnd, LPARAM) {
  std::wstring text = icon_text(hwnd);
  if (text.empty()) text = text_of(hwnd);
  std::printf("%s\t%s\n", utf8(class_of(hwnd)).c_str(), escaped(text).c_str());
  return TRUE;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "dialog_probe: %s\n", why.c_str());
  return 1;
}

UINT dpi_of(HWND hwnd) {
  using for_window_fn = UINT(WINAPI*)(HWND);
  auto for_window = reinterpret_cast<for_window_fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (for_window) {
    if (const UINT dpi = for_window(hwnd)) return dpi;
  }
  HDC dc = GetDC(hwnd);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(hwnd, dc);
  return static_cast<UINT>(dpi);
}

void print_client(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  std::printf("client %ldx%ld dpi %u\n", client.right - client.left, client.bottom - client.top, dpi_of(hwnd));
}

void print_styles(HWND hwnd) {
  const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
  const struct {
    DWORD bits;
    bool ex;
    const char* name;
  } names[] = {
      {WS_CAPTION, false, "caption"},         {WS_THICKFRAME, false, "thickframe"},
      {WS_MAXIMIZEBOX, false, "maximizebox"}, {WS_MINIMIZEBOX, false, "minimizebox"},
      {WS_SYSMENU, false, "sysmenu"},         {WS_POPUP, false, "popup"},
      {WS_VISIBLE, false, "visible"},         {WS_MAXIMIZE, false, "maximize"},
      {WS_EX_TOPMOST, true, "topmost"},       {WS_EX_TOOLWINDOW, true, "toolwindow"},
      {WS_EX_APPWINDOW, true, "appwindow"},   {WS_EX_NOACTIVATE, true, "noactivate"},
  };
  for (const auto& n : names) {
    if (((n.ex ? ex_style : style) & n.bits) == n.bits) std::printf("%s\n", n.name);
  }
  if (GetForegroundWindow() == hwnd) std::printf("foreground\n");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return fail("usage: dialog_probe <command> <title> <image> [arguments]");
  // Sizes in physical pixels and the window's own dpi, as the program under test sees them: a
  // program unaware of dpi would be told scaled values.
  using set_context_fn = BOOL(WINAPI*)(HANDLE);
  auto set_context = reinterpret_cast<set_context_fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  if (!set_context || !set_context(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4))))  // per monitor v2
    SetProcessDPIAware();
  const std::wstring command = argv[1];
  const std::wstring title = argv[2];
  const std::wstring image = argv[3];
  const std::string described = "a top-level window titled \"" + utf8(title) + "\" of " + utf8(image);

  if (command == L"wait" || command == L"gone") {
    const DWORD limit = argc > 4 ? static_cast<DWORD>(_wtoi(argv[4])) : 10000;
    const bool want = command == L"wait";
    const DWORD start = GetTickCount();
    for (;;) {
      if ((find_window(title, image) != nullptr) == want) {
        std::printf(want ? "found\n" : "gone\n");
        return 0;
      }
      if (GetTickCount() - start > limit)
        return fail((want ? "no " : "still ") + described + " after " + std::to_string(limit) + " ms");
      Sleep(50);
    }
  }

  if (command == L"screen") {
    std::printf("%dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return 0;
  }

  if (command == L"stack") {
    stack_listing listing{image, {}};
    EnumWindows(&list_visible, reinterpret_cast<LPARAM>(&listing));  // top of the z-order first
    for (const auto& t : listing.titles) std::printf("%s\n", utf8(t).c_str());
    return 0;
  }

  HWND hwnd = find_window(title, image);
  if (!hwnd) return fail("no " + described);

  if (command == L"controls") {
    EnumChildWindows(hwnd, &print_child, 0);
  } else if (command == L"rect") {
    if (argc < 5) return fail("rect needs a class name");
    class_search search{argv[4]};
    EnumChildWindows(hwnd, &match_class, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return fail("no child of class " + utf8(search.name));
    RECT r{};
    GetWindowRect(search.found, &r);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
  } else if (command == L"focus") {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info)) return fail("GetGUIThreadInfo failed");
    if (!info.hwndFocus) {
      std::printf("<none>\t\n");
    } else {
      std::printf("%s\t%s\n", utf8(class_of(info.hwndFocus)).c_str(), escaped(text_of(info.hwndFocus)).c_str());
    }
  } else if (command == L"client") {
    print_client(hwnd);
  } else if (command == L"resize") {
    if (argc < 6) return fail("resize needs a width and a height");
    SetWindowPos(hwnd, nullptr, 0, 0, _wtoi(argv[4]), _wtoi(argv[5]), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    print_client(hwnd);
  } else if (command == L"styles") {
    print_styles(hwnd);
  } else if (command == L"owner") {
    HWND owner = GetWindow(hwnd, GW_OWNER);
    std::printf("%s\n", owner ? utf8(text_of(owner)).c_str() : "<none>");
  } else if (command == L"raise") {
    if (!SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)) return fail("SetWindowPos failed");
  } else if (command == L"close") {
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_NORMAL, 30000, &ignored) && IsWindow(hwnd))
      return fail("the window did not handle its close request within 30 s");
    std::printf(IsWindow(hwnd) ? "open\n" : "closed\n");
  } else if (command == L"class") {
    std::printf("%s\n", utf8(class_of(hwnd)).c_str());
  } else if (command == L"window") {
    RECT r{};
    GetWindowRect(hwnd, &r);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
  } else if (command == L"affinity") {
    using get_affinity_fn = BOOL(WINAPI*)(HWND, DWORD*);
    auto get_affinity = reinterpret_cast<get_affinity_fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetWindowDisplayAffinity")));
    DWORD affinity = 0;
    if (get_affinity && get_affinity(hwnd, &affinity)) {
      std::printf("%lu\n", affinity);
    } else {
      std::printf("unknown\n");
    }
  } else {
    return fail("unknown command " + utf8(command));
  }
  return 0;
}

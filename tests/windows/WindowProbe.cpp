// What a Windows program shows, read through Windows itself rather than from pixels, for the scripts
// that drive the installer and the apps under Wine: where each control is, what it says and whether
// it is enabled or ticked, and where each row of a tree view is drawn. Positions come out in screen
// pixels, which under Wine on a single X screen are the X server's root coordinates, so a script can
// put the pointer on a control wherever the machine's fonts and theme have placed it.
//
//   velmor-window-probe.exe windows <window>  the window (the visible top-level window of that exact
//                                             title, or the one whose handle is given as 0x...), its
//                                             client area, every window inside it and every row of
//                                             every tree view in it
//   velmor-window-probe.exe close <window> [seconds]
//                                             asks the window to close (WM_CLOSE, what its close box
//                                             ends in), waits up to that long (60 s) for its program
//                                             to end and prints "exit <status>"; exit status 3 when
//                                             the program is still running then
//
// One record a line, tab-separated, the text last (tabs, returns and newlines in it escaped as \t,
// \r and \n; backslashes as \\):
//   kind  handle  class  id  flags  left  top  width  height  text
// kind is "window" (the top-level window's frame), "client" (its client area), "control" (a window
// inside it; id is its control id) or "item" (a tree-view row; handle is the tree's, id the row's
// place in the tree's order, the rectangle the row's label). flags is a comma-separated list of
// visible, enabled, focused (where typed keys go), checked (a ticked button), selected (a tree row)
// and state=<n> (a tree row's state image), or "-". Exit status 0, or 1 when no such window is
// showing, so that a script can poll.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
void writeOut(const std::string& s)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), (DWORD)s.size(), &written, nullptr);
}

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out((size_t)size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), out.data(), size, nullptr, nullptr);
    return out;
}

std::string escaped(const std::wstring& text)
{
    std::string out;
    for (const char c : utf8(text))
        switch (c)
        {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    return out;
}

std::string handleText(const void* handle)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llx", (unsigned long long)(ULONG_PTR)handle);
    return buffer;
}

void record(const char* kind, const void* handle, const std::wstring& className, long long id,
            const std::string& flags, const RECT& r, const std::wstring& text)
{
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "\t%lld\t%s\t%ld\t%ld\t%ld\t%ld\t", id, flags.empty() ? "-" : flags.c_str(),
                  r.left, r.top, r.right - r.left, r.bottom - r.top);
    writeOut(std::string(kind) + "\t" + handleText(handle) + "\t" + escaped(className) + numbers + escaped(text) +
             "\n");
}

void addFlag(std::string& flags, const char* flag)
{
    if (!flags.empty())
        flags += ",";
    flags += flag;
}

std::wstring windowText(HWND window)
{
    // WM_GETTEXT is one of the messages Windows carries across processes with its buffer.
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text((size_t)length + 1, L'\0');
    const auto copied = SendMessageW(window, WM_GETTEXT, (WPARAM)text.size(), (LPARAM)text.data());
    text.resize((size_t)copied);
    return text;
}

std::wstring classOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// Memory inside the process that owns a window: a tree view's messages that fill in a structure
// take a pointer, which must point into the tree's own process.
class RemoteBuffer
{
public:
    RemoteBuffer(HWND window, size_t size) : size(size)
    {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
        if (process != nullptr)
            address = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteBuffer()
    {
        if (address != nullptr)
            VirtualFreeEx(process, address, 0, MEM_RELEASE);
        if (process != nullptr)
            CloseHandle(process);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    bool ok() const { return address != nullptr; }
    char* at(size_t offset) const { return static_cast<char*>(address) + offset; }
    bool write(size_t offset, const void* data, size_t bytes) const
    {
        return offset + bytes <= size && WriteProcessMemory(process, at(offset), data, bytes, nullptr);
    }
    bool read(size_t offset, void* data, size_t bytes) const
    {
        return offset + bytes <= size && ReadProcessMemory(process, at(offset), data, bytes, nullptr);
    }

private:
    size_t size;
    HANDLE process = nullptr;
    void* address = nullptr;
};

// Every row of a tree view, in the order a user meets them going down: each row, then its children.
void treeItems(HWND tree)
{
    constexpr size_t textChars = 512;
    constexpr size_t textOffset = 256; // after the RECT and the TVITEMW, both far smaller
    RemoteBuffer remote(tree, textOffset + textChars * sizeof(wchar_t));
    if (!remote.ok())
    {
        std::fprintf(stderr, "velmor-window-probe: cannot reach the tree view's process\n");
        return;
    }

    std::vector<HTREEITEM> pending;
    if (auto root = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))
        pending.push_back(root);
    long long index = 0;
    while (!pending.empty())
    {
        HTREEITEM item = pending.back();
        pending.pop_back();
        if (auto next = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)item))
            pending.push_back(next);
        if (auto child = (HTREEITEM)SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)item))
            pending.push_back(child);

        // TVM_GETITEMRECT reads the item from the rectangle it is to fill.
        RECT rect{};
        *reinterpret_cast<HTREEITEM*>(&rect) = item;
        const bool placed = remote.write(0, &rect, sizeof rect) &&
                            SendMessageW(tree, TVM_GETITEMRECT, TRUE, (LPARAM)remote.at(0)) != 0 &&
                            remote.read(0, &rect, sizeof rect);
        if (!placed)
            rect = RECT{};
        MapWindowPoints(tree, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);

        TVITEMW info{};
        info.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
        info.hItem = item;
        info.stateMask = TVIS_SELECTED | TVIS_STATEIMAGEMASK;
        info.pszText = reinterpret_cast<LPWSTR>(remote.at(textOffset));
        info.cchTextMax = (int)textChars;
        std::wstring text(textChars, L'\0');
        if (remote.write(sizeof rect, &info, sizeof info) &&
            SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)remote.at(sizeof rect)) &&
            remote.read(sizeof rect, &info, sizeof info) &&
            remote.read(textOffset, text.data(), textChars * sizeof(wchar_t)))
            text.resize(wcsnlen(text.c_str(), textChars));
        else
            text.clear();

        std::string flags;
        if (placed)
            addFlag(flags, "visible");
        if (info.state & TVIS_SELECTED)
            addFlag(flags, "selected");
        addFlag(flags, ("state=" + std::to_string((info.state & TVIS_STATEIMAGEMASK) >> 12)).c_str());
        record("item", tree, L"item", index++, flags, rect, text);
    }
}

BOOL CALLBACK describeControl(HWND control, LPARAM focus)
{
    const auto className = classOf(control);
    std::string flags;
    if (IsWindowVisible(control))
        addFlag(flags, "visible");
    if (IsWindowEnabled(control))
        addFlag(flags, "enabled");
    if (control == (HWND)focus)
        addFlag(flags, "focused");
    if (lstrcmpiW(className.c_str(), L"Button") == 0 && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED)
        addFlag(flags, "checked");
    RECT rect{};
    GetWindowRect(control, &rect);
    record("control", control, className, GetDlgCtrlID(control), flags, rect, windowText(control));
    if (lstrcmpiW(className.c_str(), WC_TREEVIEWW) == 0)
        treeItems(control);
    return TRUE;
}

struct Search
{
    const std::wstring& title;
    HWND found = nullptr;
};

BOOL CALLBACK matchTopLevel(HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<Search*>(context);
    if (IsWindowVisible(window) && windowText(window) == search.title)
    {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// A window named by its handle as an earlier record gave it (a window's title may change from page
// to page), else the visible top-level window of that exact title.
HWND findWindow(const std::wstring& name)
{
    if (name.rfind(L"0x", 0) == 0)
    {
        auto* window = (HWND)(ULONG_PTR)std::wcstoull(name.c_str(), nullptr, 16);
        return IsWindow(window) && IsWindowVisible(window) ? window : nullptr;
    }
    Search search{name};
    EnumWindows(matchTopLevel, (LPARAM)&search);
    return search.found;
}

void describeWindow(HWND window)
{
    RECT frame{}, client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    const auto text = windowText(window);
    const auto className = classOf(window);
    record("window", window, className, 0, IsWindowEnabled(window) ? "visible,enabled" : "visible", frame, text);
    record("client", window, className, 0, "-", client, text);
    // The control that keys typed into the window go to.
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
    // EnumChildWindows walks every descendant, depth first.
    EnumChildWindows(window, describeControl, (LPARAM)thread.hwndFocus);
}
// The program is opened before it is asked to close, so that its exit status can still be read
// however soon it ends.
int closeAndWait(HWND window, DWORD seconds)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr)
    {
        std::fprintf(stderr, "velmor-window-probe: cannot open the window's process\n");
        return 2;
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    const bool ended = WaitForSingleObject(process, seconds * 1000) == WAIT_OBJECT_0;
    DWORD status = STILL_ACTIVE;
    if (ended)
        GetExitCodeProcess(process, &status);
    CloseHandle(process);
    if (!ended)
        return 3;
    writeOut("exit " + std::to_string(status) + "\n");
    return 0;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Positions in the screen's own pixels, whatever scale the desktop is set to.
    SetProcessDPIAware();
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (!((command == L"windows" && argc == 3) || (command == L"close" && (argc == 3 || argc == 4))))
    {
        std::fprintf(stderr, "usage: velmor-window-probe.exe windows <title>|0x<handle>\n"
                             "       velmor-window-probe.exe close <title>|0x<handle> [seconds]\n");
        return 2;
    }
    HWND window = findWindow(argv[2]);
    if (window == nullptr)
        return 1;
    if (command == L"windows")
    {
        describeWindow(window);
        return 0;
    }
    return closeAndWait(window, argc == 4 ? (DWORD)std::wcstoul(argv[3], nullptr, 10) : 60);
}

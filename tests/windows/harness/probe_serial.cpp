// probe_serial: throwaway Windows program that checks how Wine's COM/LPT
// handling behaves on the pseudo-terminals wine_pty_harness provides.
// Run it as:
//   wine_pty_harness --prefix P --link com5=com6 --link lpt1=com7
//       --link com10=com11 --link com3=com4 -- wine probe_serial.exe
// Prints one line per fact; "PASS"/"FAIL" where the outcome is asserted,
// "INFO" where it is only observed. Exit status is the number of FAILs.
//
// Build: x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -static -o probe_serial.exe probe_serial.cpp

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// check() is the only writer. main returns the count as exit status, except for the early exits
// with 100 when COM5 or COM6 does not open.
int g_failures = 0;

// Flushes after each line: redirected stdout is buffered, and a crash in a later call would
// otherwise lose the results already printed.
void check(bool ok, const char *what, const std::string &detail = "") {
    std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", what, detail.empty() ? "" : ": ", detail.c_str());
    if (!ok) ++g_failures;
    std::fflush(stdout);
}

void info(const char *what, const std::string &detail) {
    std::printf("INFO %s: %s\n", what, detail.c_str());
    std::fflush(stdout);
}

// The default argument is evaluated at the call, so use err() only straight after the failing
// call. Where something else runs in between, save GetLastError() first and pass it in.
std::string err(DWORD e = GetLastError()) { return "error " + std::to_string(e); }

double now_ms() {
    // The lambda runs once, on the first call; the counter's frequency does not change while
    // Windows runs.
    static LARGE_INTEGER freq = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

// Share mode 0 asks for exclusive access, which step a tests. Without FILE_FLAG_OVERLAPPED,
// ReadFile and WriteFile block, so only the comm timeouts limit a read.
HANDLE open_a(const char *name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

HANDLE open_w(const wchar_t *name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The two write timeouts stay 0 through t{}, which means no time limit on writes.
bool set_timeouts(HANDLE h, DWORD interval, DWORD mult, DWORD constant) {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = interval;
    t.ReadTotalTimeoutMultiplier = mult;
    t.ReadTotalTimeoutConstant = constant;
    return SetCommTimeouts(h, &t) != 0;
}

// A short write counts as failure even when WriteFile itself reports success.
bool write_all(HANDLE h, const std::string &data) {
    DWORD done = 0;
    return WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &done, nullptr) && done == data.size();
}

// Collects up to n bytes within about limit_ms, using 100 ms read slices.
std::string read_up_to(HANDLE h, size_t n, double limit_ms = 3000) {
    // With no interval and no multiplier, each ReadFile gives up after about 100 ms, so the loop
    // gets to look at its deadline. This replaces the handle's timeouts and does not restore them;
    // a caller that needs others must set them again.
    set_timeouts(h, 0, 0, 100);
    std::string got;
    double end = now_ms() + limit_ms;
    while (got.size() < n && now_ms() < end) {
        char buf[512];
        // Never asks for more than is still missing, so surplus bytes stay queued for the next
        // read. For n = 600 and full reads, it asks for 512 and then 88.
        DWORD want = static_cast<DWORD>(std::min(n - got.size(), sizeof buf)), done = 0;
        if (!ReadFile(h, buf, want, &done, nullptr)) break;
        // A read that timed out succeeds with done = 0 and appends nothing; only an error ends the
        // loop early.
        got.append(buf, done);
    }
    return got;
}

std::string all_bytes() {
    std::string s(256, '\0');
    for (int i = 0; i < 256; ++i) s[i] = static_cast<char>(i);
    return s;
}

std::string diff(const std::string &want, const std::string &got) {
    if (want == got) return "identical, " + std::to_string(got.size()) + " bytes";
    // If one string is a prefix of the other, i stops at the shorter length. "0123456789" against
    // "01234" gives "sent 10 got 5, first difference at 5 (got 0x00)", where 0x00 stands for no
    // byte at all.
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    char b[128];
    std::snprintf(b, sizeof b, "sent %zu got %zu, first difference at %zu (got 0x%02x)", want.size(),
                  got.size(), i, i < got.size() ? static_cast<unsigned char>(got[i]) : 0u);
    return b;
}

// Passes data a -> b and b -> a and checks it arrives unchanged.
void round_trip(HANDLE a, HANDLE b, const char *label) {
    std::string data = all_bytes();
    // The write finishes before anyone reads on b, so the 256 bytes must fit in the buffers
    // between the two ports.
    bool w = write_all(a, data);
    std::string got = read_up_to(b, data.size());
    check(w && got == data, (std::string(label) + " forward, all 256 byte values").c_str(), diff(data, got));
    std::string nl = "A\nB\r\nC\rD\x11\x13\x7f\xff";
    w = write_all(b, nl);
    // Asks for 20 bytes where 12 were sent, so that an LF expanded to CR LF, or an echo, shows up
    // as surplus. A clean transfer therefore always uses up the full 500 ms.
    got = read_up_to(a, nl.size() + 8, 500);
    check(w && got == nl, (std::string(label) + " back, LF/CR/XON/XOFF unchanged").c_str(), diff(nl, got));
}

DCB minimal_dcb(DWORD baud) {
    DCB d;
    std::memset(&d, 0, sizeof d);  // DCBlength stays 0 on purpose
    d.BaudRate = baud;
    // 1 is DTR_CONTROL_ENABLE. Flags not set here, such as fBinary, fOutX and fInX, stay 0.
    d.fDtrControl = 1;
    d.ByteSize = 8;
    d.Parity = 0;
    // 0 is ONESTOPBIT, one stop bit rather than none.
    d.StopBits = 0;
    return d;
}

}  // namespace

int main() {
    // a. exclusive open
    HANDLE h5 = open_a("COM5");
    check(h5 != INVALID_HANDLE_VALUE, "a. CreateFileA(COM5)", h5 == INVALID_HANDLE_VALUE ? err() : "");
    // The steps up to the first CloseHandle of h5 need both ports, so going on would only add
    // failures with the same cause.
    if (h5 == INVALID_HANDLE_VALUE) return 100;
    HANDLE again = open_a("COM5");
    // Saved at once because the printing inside check() could change the last error.
    DWORD again_err = GetLastError();
    check(again == INVALID_HANDLE_VALUE, "a. second CreateFileA(COM5) while open is refused",
          again == INVALID_HANDLE_VALUE ? err(again_err) : "it opened");
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
    HANDLE h6 = open_a("COM6");
    check(h6 != INVALID_HANDLE_VALUE, "a. CreateFileA(COM6)", h6 == INVALID_HANDLE_VALUE ? err() : "");
    if (h6 == INVALID_HANDLE_VALUE) return 100;

    // Baseline before any SetCommState: only the harness's raw mode applies.
    round_trip(h5, h6, "raw baseline COM5<->COM6");

    // b. total read timeout = 2 ms * 100 + 20 ms
    check(set_timeouts(h5, 0, 2, 20), "b. SetCommTimeouts(0, 2, 20, 0, 0)");
    COMMTIMEOUTS back{};
    GetCommTimeouts(h5, &back);
    info("b. GetCommTimeouts", std::to_string(back.ReadIntervalTimeout) + "/" +
                                   std::to_string(back.ReadTotalTimeoutMultiplier) + "/" +
                                   std::to_string(back.ReadTotalTimeoutConstant));
    for (int k = 0; k < 5; ++k) {
        // The size matters: it is the 100 that the multiplier of 2 ms applies to.
        char buf[100];
        // Starts at something other than 0, so that done == 0 below shows ReadFile stored the
        // count.
        DWORD done = 12345;
        // GetTickCount advances in coarse steps, so its figure is only printed; the check relies
        // on the performance counter.
        DWORD t0 = GetTickCount();
        double q0 = now_ms();
        BOOL ok = ReadFile(h5, buf, sizeof buf, &done, nullptr);
        double q = now_ms() - q0;
        DWORD t = GetTickCount() - t0;
        char d[128];
        std::snprintf(d, sizeof d, "ok=%d bytes=%lu QPC %.1f ms, GetTickCount %lu ms", ok,
                      static_cast<unsigned long>(done), q, static_cast<unsigned long>(t));
        // The nominal 220 ms gets slack on both sides, 20 ms for an early wake-up and 180 ms for a
        // slow scheduler.
        check(ok && done == 0 && q >= 200 && q < 400, "b. ReadFile(100) with no input", d);
    }

    // c. SetCommState with a DCB whose DCBlength is 0
    DCB d = minimal_dcb(9600);
    BOOL s5 = SetCommState(h5, &d);
    info("c. SetCommState(COM5, 9600 8N1 DTR on, DCBlength=0)", s5 ? "succeeded" : "failed, " + err());
    d = minimal_dcb(9600);
    BOOL s6 = SetCommState(h6, &d);
    info("c. SetCommState(COM6, same)", s6 ? "succeeded" : "failed, " + err());
    DCB got{};
    got.DCBlength = sizeof got;
    if (GetCommState(h5, &got))
        info("c. GetCommState(COM5) after", "BaudRate=" + std::to_string(got.BaudRate) +
                                                " ByteSize=" + std::to_string(got.ByteSize) +
                                                " Parity=" + std::to_string(got.Parity) +
                                                " StopBits=" + std::to_string(got.StopBits) +
                                                " fDtrControl=" + std::to_string(got.fDtrControl) +
                                                " fBinary=" + std::to_string(got.fBinary) +
                                                " fOutX=" + std::to_string(got.fOutX) +
                                                " fInX=" + std::to_string(got.fInX));
    else
        info("c. GetCommState(COM5) after", "failed, " + err());
    round_trip(h5, h6, "c. after SetCommState COM5<->COM6");

    // d. PurgeComm drops what has arrived but was not read
    write_all(h6, "0123456789");
    Sleep(100);
    // Shows that the bytes do arrive without a purge; otherwise the empty read further down would
    // prove nothing.
    std::string control = read_up_to(h5, 10, 1000);
    check(control == "0123456789", "d. control: 10 bytes from COM6 arrive at COM5 unpurged",
          diff("0123456789", control));
    write_all(h6, "0123456789");
    // The bytes must have reached COM5 before the purge. Any still in the relay would arrive after
    // it and look like a purge that failed.
    Sleep(100);
    COMSTAT cs{};
    DWORD errors = 0;
    if (ClearCommError(h5, &errors, &cs))
        info("d. ClearCommError cbInQue before purge", std::to_string(cs.cbInQue));
    else
        info("d. ClearCommError", "failed, " + err());
    check(PurgeComm(h5, PURGE_TXCLEAR | PURGE_RXCLEAR) != 0, "d. PurgeComm(COM5, TX|RX)");
    // Keeps reading for the whole 300 ms, so late bytes are caught too.
    std::string after = read_up_to(h5, 10, 300);
    check(after.empty(), "d. ReadFile on COM5 after purge gets 0 bytes", std::to_string(after.size()) + " bytes");

    // Baud rates a pty cannot have: must fail or succeed, not crash.
    for (DWORD baud : {0ul, 4000000000ul}) {
        DCB z = minimal_dcb(baud);
        BOOL r = SetCommState(h5, &z);
        info(("SetCommState BaudRate=" + std::to_string(baud)).c_str(), r ? "succeeded" : "failed, " + err());
    }
    // Back to an ordinary rate, so the round trip tests whether the port still works after the odd
    // requests.
    d = minimal_dcb(9600);
    SetCommState(h5, &d);
    round_trip(h5, h6, "after odd baud rates COM5<->COM6");
    CloseHandle(h5);
    CloseHandle(h6);

    // After closing, the name opens again.
    h5 = open_a("COM5");
    check(h5 != INVALID_HANDLE_VALUE, "a. COM5 reopens after CloseHandle", h5 == INVALID_HANDLE_VALUE ? err() : "");
    if (h5 != INVALID_HANDLE_VALUE) CloseHandle(h5);

    // e. LPT1 on a pty
    HANDLE lp = open_a("LPT1");
    // Whether LPT1 opens is only observed. Once it does, a missing COM7 or a bad round trip counts
    // as a failure.
    info("e. CreateFileA(LPT1)", lp != INVALID_HANDLE_VALUE ? "opened" : "failed, " + err());
    if (lp != INVALID_HANDLE_VALUE) {
        HANDLE lp2 = open_a("LPT1");
        DWORD lp2_err = GetLastError();
        info("e. second CreateFileA(LPT1)", lp2 == INVALID_HANDLE_VALUE ? "refused, " + err(lp2_err) : "opened");
        if (lp2 != INVALID_HANDLE_VALUE) CloseHandle(lp2);
        // Tries the serial calls on a parallel name. The round trip below runs whatever they
        // return.
        BOOL t = set_timeouts(lp, 0, 2, 20);
        info("e. SetCommTimeouts(LPT1)", t ? "succeeded" : "failed, " + err());
        DCB ld = minimal_dcb(9600);
        BOOL ls = SetCommState(lp, &ld);
        info("e. SetCommState(LPT1)", ls ? "succeeded" : "failed, " + err());
        HANDLE h7 = open_a("COM7");
        if (h7 != INVALID_HANDLE_VALUE) {
            round_trip(lp, h7, "e. LPT1<->COM7");
            CloseHandle(h7);
        } else {
            check(false, "e. CreateFileA(COM7)", err());
        }
        CloseHandle(lp);
    }

    // f. names past COM9 and the device namespace
    HANDLE h10 = open_w(L"\\\\.\\COM10");
    check(h10 != INVALID_HANDLE_VALUE, "f. CreateFileW(\\\\.\\COM10)", h10 == INVALID_HANDLE_VALUE ? err() : "");
    if (h10 != INVALID_HANDLE_VALUE) {
        HANDLE h11 = open_a("\\\\.\\COM11");
        if (h11 != INVALID_HANDLE_VALUE) {
            round_trip(h10, h11, "f. COM10<->COM11");
            CloseHandle(h11);
        }
        CloseHandle(h10);
    }
    // Win32 reserves only COM1 to COM9 as bare names, so this one is looked up as a file in the
    // current directory. OPEN_EXISTING keeps the probe from creating it.
    HANDLE bare = open_a("COM10");
    DWORD bare_err = GetLastError();
    info("f. CreateFileA(COM10) without \\\\.\\", bare == INVALID_HANDLE_VALUE ? "failed, " + err(bare_err) : "opened");
    if (bare != INVALID_HANDLE_VALUE) CloseHandle(bare);
    HANDLE c3 = open_w(L"\\\\.\\COM3");
    check(c3 != INVALID_HANDLE_VALUE, "f. control: CreateFileW(\\\\.\\COM3)", c3 == INVALID_HANDLE_VALUE ? err() : "");
    // Must be closed before the next open, or a refusal there could come from the port being in
    // use.
    if (c3 != INVALID_HANDLE_VALUE) CloseHandle(c3);
    // The device prefix twice in a row. COM3 has just opened with a single prefix, so a failure
    // here comes from the name, not from a missing port.
    HANDLE bad = open_w(L"\\\\.\\\\\\.\\COM3");
    DWORD bad_err = GetLastError();
    check(bad == INVALID_HANDLE_VALUE, "f. CreateFileW(\\\\.\\\\\\.\\COM3) fails",
          bad == INVALID_HANDLE_VALUE ? err(bad_err) : "it opened");
    if (bad != INVALID_HANDLE_VALUE) CloseHandle(bad);

    std::printf("probe_serial: %d failed\n", g_failures);
    return g_failures;
}

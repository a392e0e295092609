// The time of ComDownLogo on one picture file, through the exported functions only, so that the Linux
// library and the DLL under Wine can be timed on the same file with the same program text.
//   ravo_picture_timing PICTURE PORT [CALLS]     PORT: /dev/null on Linux, NUL on Windows

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "RavoPrinterDll.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PICTURE PORT [CALLS]\n", argv[0]);
    return 2;
  }
  const int calls = argc > 3 ? std::atoi(argv[3]) : 30;
  const int port = OpenComA(argv[2], 9600);
  if (port < 1 || ComDownLogo(static_cast<unsigned short>(port), argv[1]) != 1) {  // also the warm-up
    std::fprintf(stderr, "cannot store %s through %s\n", argv[1], argv[2]);
    return 1;
  }
  std::vector<double> ms;
  for (int i = 0; i < calls; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (ComDownLogo(static_cast<unsigned short>(port), argv[1]) != 1) return 1;
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("ComDownLogo %s: median %.2f ms, fastest %.2f ms over %d calls\n", argv[1], ms[ms.size() / 2], ms[0],
              calls);
  CloseCom(port);
  return 0;
}

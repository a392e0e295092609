#pragma once
// The program, given its arguments as UTF-8; the exit code.

namespace ravo::cli {

int ravoprint(int argc, char** argv);

}  // namespace ravo::cli

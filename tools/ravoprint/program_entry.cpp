// The entry point where the arguments already are UTF-8.

#include "ravoprint.h"

int main(int argc, char** argv) { return ravo::cli::ravoprint(argc, argv); }

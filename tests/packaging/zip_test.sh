#!/bin/sh
# cpack's .zip of the Windows build holds both DLLs, their headers and import libraries (MSVC and mingw),
# the profiles, and ravoprint.exe when the build has it.
#
#   zip_test.sh WINDOWS_BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
zip=$(ls "$work"/*.zip)
cmake -E tar tf "$zip" | sort >"$work/contents"
cat "$work/contents"
expected="bin/RavoPrinterDll.dll bin/ravo.dll include/RavoPrinterDll.h include/ravo/ravo.h lib/RavoPrinterDll.lib
  lib/libRavoPrinterDll.dll.a lib/ravo.lib lib/libravo.dll.a share/ravo/profiles.tbl"
if [ -n "$(find "$build" -name ravoprint.exe | head -n 1)" ]; then expected="$expected bin/ravoprint.exe"; fi
for file in $expected; do
  grep -qx "$file" "$work/contents" || { echo "zip_test: $file is not in $(basename "$zip")" >&2; exit 1; }
done
# The DLLs are Windows x64 programs, and only system DLLs are imported.
mkdir "$work/x"
(cd "$work/x" && cmake -E tar xf "$zip")
for dll in "$work/x/bin/RavoPrinterDll.dll" "$work/x/bin/ravo.dll"; do
  x86_64-w64-mingw32-objdump -p "$dll" | grep -q "file format pei-x86-64" || { echo "zip_test: $dll is no x64 DLL" >&2; exit 1; }
  imports=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
  echo "$(basename "$dll") imports: $imports"
  for import in $imports; do
    case "$import" in
      kernel32.dll | msvcrt.dll | ws2_32.dll | setupapi.dll | gdiplus.dll | user32.dll | advapi32.dll | api-ms-win-*) ;;
      *) echo "zip_test: $(basename "$dll") imports $import" >&2; exit 1 ;;
    esac
  done
done
echo "zip_test: $(basename "$zip") holds the $(echo "$expected" | wc -w) expected files"

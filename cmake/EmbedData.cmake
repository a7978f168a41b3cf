# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a C++ source file that holds a data file's bytes, so that the program
# carries the file with it on every system:
#   cmake -DIN=file -DOUT=file.cpp -DNAME=Function -P EmbedData.cmake
# defines std::string_view keyquill::NAME() with the bytes of IN, as they are.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line keeps the file readable in a compiler's messages
# (CMake's expressions have no counted repeats).
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
get_filename_component(name "${IN}" NAME)
file(WRITE "${OUT}.tmp"
  "// ${name}, made by cmake/EmbedData.cmake: edit the data file, not this one.\n"
  "#include <string_view>\n\n"
  "namespace keyquill {\n"
  "namespace {\n"
  "const unsigned char kBytes[] = {\n${bytes}0};\n"
  "}  // namespace\n\n"
  "std::string_view ${NAME}();\n"
  "std::string_view ${NAME}() {\n"
  "    return {reinterpret_cast<const char*>(kBytes), ${size}};\n"
  "}\n\n"
  "}  // namespace keyquill\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")

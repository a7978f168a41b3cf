# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Each library publishes an include root of its own that holds only its own
# folder, under the folder's path from the top (core/..., history/...). A
# header of a library that a target does not link is then not found at all,
# so an arrow that runs the wrong way fails to compile instead of creeping in.

# Makes the root for folder (a path below the top) and puts it in out_var.
function(keyquill_include_root out_var name folder)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  # A link, not a copy: an edited header is seen at once.
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  set(${out_var} ${root} PARENT_SCOPE)
endfunction()

# Publishes the current source folder (or folder, when given) to target's
# users with scope PUBLIC, PRIVATE or INTERFACE.
function(keyquill_publish_headers target scope)
  if(ARGC GREATER 2)
    set(folder ${ARGV2})
  else()
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  keyquill_include_root(root ${target} ${folder})
  target_include_directories(${target} ${scope} ${root})
endfunction()

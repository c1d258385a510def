# Run by the install before it puts any file in place: records each folder
# the install is about to create (a destination folder not there yet, and the
# missing folders above it), for uninstall.cmake to remove again where it is
# left empty. A folder that was there before is never recorded. What an
# earlier install from this build recorded stays recorded while it is there,
# so that installing twice and uninstalling once removes it too.
# One record per component install, as CMake keeps one manifest: a plain
# `cmake --install` writes install_folders.txt, the installs of the tests and
# of cpack (which name the component) install_folders_normal_area.txt.
# Reads normal_area_folders (the install's folders, relative to the prefix or
# absolute) and normal_area_record (the record's path, less ".txt").
if(CMAKE_INSTALL_COMPONENT)
  set(record "${normal_area_record}_${CMAKE_INSTALL_COMPONENT}.txt")
else()
  set(record "${normal_area_record}.txt")
endif()

set(created "")
if(EXISTS "${record}")
  file(STRINGS "${record}" earlier)
  foreach(folder IN LISTS earlier)
    if(IS_DIRECTORY "${folder}")
      list(APPEND created "${folder}")
    endif()
  endforeach()
endif()

foreach(destination IN LISTS normal_area_folders)
  if(IS_ABSOLUTE "${destination}")
    set(folder "$ENV{DESTDIR}${destination}")
  else()
    set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${destination}")
  endif()
  cmake_path(NORMAL_PATH folder)
  # Without a trailing slash, whose parent would be the same folder.
  string(REGEX REPLACE "(.)/$" "\\1" folder "${folder}")
  while(NOT EXISTS "${folder}")
    list(APPEND created "${folder}")
    cmake_path(GET folder PARENT_PATH parent)
    if(parent STREQUAL folder)
      break()
    endif()
    set(folder "${parent}")
  endwhile()
endforeach()

list(REMOVE_DUPLICATES created)
list(JOIN created "\n" text)
file(WRITE "${record}" "${text}")

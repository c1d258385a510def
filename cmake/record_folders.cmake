# Run by the install before it puts any file in place: records the folders it
# is about to create, those it writes into and those above them up to the
# first that exists, so that the uninstall can remove them again where they
# are left empty, and no folder that was there before. The record is kept per
# component install, as CMake keeps the install manifest, and still holds the
# folders that an earlier install from this build created and that are there.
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

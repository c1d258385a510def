# Removes the files that one install put in place, as its manifest lists
# them, and then the folders that record_folders.cmake recorded, where they
# are left empty, the deepest first. A folder that holds a file of other
# software stays, and stays recorded, for a later uninstall; one that was
# there before the install was never recorded.
# Usage: cmake -DMANIFEST=install_manifest.txt -DFOLDERS=install_folders.txt -P uninstall.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (cmake --install writes it)")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
  else()
    message(STATUS "Already gone: ${file}")
  endif()
endforeach()

if(NOT EXISTS "${FOLDERS}")
  return()
endif()
file(STRINGS "${FOLDERS}" folders)
# Deepest first: a folder sorts after every folder above it.
list(SORT folders ORDER DESCENDING)
set(staying "")
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY "${folder}")
    continue()
  endif()
  file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
  if(left)
    list(APPEND staying "${folder}")
  else()
    message(STATUS "Removing: ${folder}")
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()
list(JOIN staying "\n" text)
file(WRITE "${FOLDERS}" "${text}")

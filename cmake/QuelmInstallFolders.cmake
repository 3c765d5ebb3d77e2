# quelm_install_folders(component folder...): before the component's files
# are installed, each folder (relative to the prefix, or absolute) that is
# missing is made, with its missing parents, and each folder so made is
# opened to every user, whatever the installer's umask: CMake makes the
# folders it installs into through mkdir, which the umask narrows even with
# CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS, and a root whose umask is 077
# would leave /usr/local/lib/<multiarch> and the rest readable by root alone.
# Folders that were there already keep their modes. Install rules run in the
# order they were declared, so this is called before the rules it serves.
set(quelm_make_folders_script ${CMAKE_CURRENT_LIST_DIR}/make-install-folders.cmake)
function(quelm_install_folders component)
    install(CODE "set(quelm_install_folders [==[${ARGN}]==])
include([==[${quelm_make_folders_script}]==])" COMPONENT ${component})
endfunction()

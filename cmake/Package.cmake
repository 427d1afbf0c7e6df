# The Debian package (`./dev package`, or cpack -G DEB in the build folder):
# one package with everything `cmake --install` installs, in /usr (every
# install component but those installed only when named, such as
# postgresql-server, whose files the package has in /usr anyway).
#
# Runtime dependencies: the shared libraries the packed programs and modules
# link, found by dpkg-shlibdeps; further ones that a folder's install needs and
# shlibdeps cannot see (an interpreter, a server) the folder puts into the
# global properties MATCHKEY_DEB_DEPENDS (needed) or MATCHKEY_DEB_SUGGESTS
# (needed only by an optional part), e.g.
#   set_property(GLOBAL APPEND PROPERTY MATCHKEY_DEB_SUGGESTS "python3 (>= 3.11)")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME matchkey)
set(CPACK_PACKAGE_VENDOR "matchkey")
set(CPACK_PACKAGE_CONTACT "matchkey maintainers <matchkey@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "match keys for mailing-list addresses and names")
set(CPACK_PACKAGE_DESCRIPTION
  "Fixed-length match keys for mailing-list records (an address key and a
name key), built so that differently written versions of one address or name
get the same key. Holds the batch tool matchkey for CSV lists, the form
programs addrkey and namekey, the libraries with their headers, a CMake
package and pkg-config files, and the text-screen toolkit textui.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

get_property(deb_depends GLOBAL PROPERTY MATCHKEY_DEB_DEPENDS)
get_property(deb_suggests GLOBAL PROPERTY MATCHKEY_DEB_SUGGESTS)
list(REMOVE_DUPLICATES deb_depends)
list(REMOVE_DUPLICATES deb_suggests)
if(deb_depends)
  list(JOIN deb_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
if(deb_suggests)
  list(JOIN deb_suggests ", " CPACK_DEBIAN_PACKAGE_SUGGESTS)
endif()

include(CPack)

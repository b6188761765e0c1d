# Third-party libraries, found once for the whole tree. Library targets link what they use.
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(Threads REQUIRED)
# The CRC-32 of the feedback archive.
find_package(ZLIB REQUIRED)
find_package(TBB REQUIRED)

# Image files and colour.
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(LIBHEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng16)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
# The reentrant build: photographs are decoded on several lanes at once.
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(LIBWEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
# The window system's compositing manager, asked on X11.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
# Debian's CMake package for OpenImageIO names tools that are not installed; pkg-config is sound.
pkg_check_modules(OIIO REQUIRED IMPORTED_TARGET OpenImageIO)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
# Only the modules in use: the umbrella target drags in Qt 5.
find_package(OpenCV REQUIRED COMPONENTS core imgproc objdetect dnn)
# Face landmarks: Debian's dlib links only through its pkg-config file.
pkg_check_modules(DLIB REQUIRED IMPORTED_TARGET dlib-1)
# It lists BLAS, LAPACK and the codecs as link options, which land before the objects.
set_target_properties(PkgConfig::DLIB PROPERTIES INTERFACE_LINK_OPTIONS "")
target_link_libraries(PkgConfig::DLIB INTERFACE ${DLIB_LDFLAGS_OTHER})

# The application layer (src/desktop, src/app) and the views (src/ui); the core never links Qt.
find_package(Qt6 REQUIRED COMPONENTS Core Network DBus Gui Widgets Svg LinguistTools Test)

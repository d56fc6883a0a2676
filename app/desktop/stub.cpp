// Keeps the desktop library non-empty while its parts are being written.
namespace morva {
int desktopLibraryMarker = 0;
}  // namespace morva

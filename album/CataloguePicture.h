// The picture check of the catalogue's export, apart from the store so that the window
// layer's picture classes and the database engine's names never meet in one unit.
#pragma once

#include <string>

// The extension a stored picture is exported under ("jpg", "bmp" or "png"), once the
// decoder of the kind its first bytes name has accepted the whole of Bytes: 42 4D a bitmap,
// 89 50 4E 47 a PNG, anything else (FF D8 among it) a JPEG. Raises the decoder's exception
// when it refuses the data.
std::string CheckedPictureExtension(const std::string& Bytes);

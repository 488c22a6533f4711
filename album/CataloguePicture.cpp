// The catalogue export's picture-extension check; its own unit so that the picture classes and the
// database engine's names never meet.
#include "album/CataloguePicture.h"

#include <memory>

#include "platform/gui/Graphics.h"

std::string CheckedPictureExtension(const std::string& Bytes) {
  std::unique_ptr<TGraphic> decoder;
  std::string extension;
  if (Bytes.compare(0, 2, "BM") == 0) {
    decoder = std::make_unique<TBitmap>();
    extension = "bmp";
  } else if (Bytes.compare(0, 4, "\x89PNG") == 0) {
    decoder = std::make_unique<TPngImage>();
    extension = "png";
  } else {
    decoder = std::make_unique<TJPEGImage>();
    extension = "jpg";
  }
  TStringStream data(Bytes);
  decoder->LoadFromStream(data);
  return extension;
}

// The desktop's clipboard seen as MIME types, for the layers above that map their own
// formats to it. No window-system type appears here.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

// Whether the desktop's clipboard can be reached from this thread (the window system
// runs on it).
bool ClipboardReachable();
// Offers these MIME types with their bytes to other programs, replacing what the
// desktop's clipboard held. False when the desktop cannot be reached.
bool OfferClipboard(const std::map<std::string, std::string>& data);
// Offers these MIME types to other programs, each rendered only when one (or this
// program) reads it: `render` runs then, on the window system's thread, with no lock of
// the clipboard held. False when the desktop cannot be reached.
bool OfferClipboardOnDemand(std::vector<std::string> types,
                            std::function<std::optional<std::string>(const std::string&)> render);
// The bytes of one format the classic clipboard holds, for an offer: a format whose
// rendering was delayed is rendered first (its owner gets WM_RENDERFORMAT, with no lock
// held). Needs no open clipboard; nullopt when the format is not there or not rendered.
std::optional<std::string> ClipboardFormatBytes(unsigned format);
// Set by the layer that maps formats: what the classic clipboard takes from the
// desktop when another program's content arrives (format numbers and block bytes).
void SetClipboardImporter(std::function<std::map<unsigned, std::string>()> importer);
// Set by the layer that maps formats: the MIME types the given formats travel as (each
// with the formats its bytes are made from), and one type's bytes made from the blocks of
// those formats (nullopt when none). With it, what a program puts on the classic
// clipboard goes to the desktop whole, each type rendered when read, rather than only its
// text. Any thread; harmless to repeat.
using ClipboardTypesOf = std::function<std::map<std::string, std::vector<unsigned>>(const std::vector<unsigned>&)>;
using ClipboardTypeRenderer =
    std::function<std::optional<std::string>(const std::string&, const std::map<unsigned, std::string>&)>;
void SetClipboardExporter(ClipboardTypesOf Types, ClipboardTypeRenderer Render);
// The MIME types the desktop's clipboard holds now; empty when it cannot be reached.
std::vector<std::string> ClipboardTypes();
// The bytes of one type; nullopt when it is not there.
std::optional<std::string> ClipboardData(const std::string& mime);

// A drag from another program over one of our windows.
enum class DragStage { Enter, Over, Leave, Drop };
struct IncomingDrag {
  DragStage Stage = DragStage::Enter;
  long X = 0, Y = 0;  // the pointer, screen coordinates
  unsigned Keys = 0;  // MK_ bits of the buttons, Shift and Ctrl
  unsigned Actions = 0;  // what the other program allows: 1 copy, 2 move, 4 link
  std::vector<std::string> Types;
  std::function<std::optional<std::string>(const std::string&)> Read;  // during the call only
};
// Set by the layer that has drop targets: answers the action it takes (one of the bits
// of Actions, or 0 for none). Called on the window system's thread, in the event.
void SetDropHandler(std::function<unsigned(const IncomingDrag&)> handler);
// For the window surfaces: hands a drag to the handler; 0 without one.
unsigned DeliverDrag(const IncomingDrag& drag);

// A drag of ours that goes on over other programs: the MIME types offered, each
// rendered only when a program asks for it, and the actions allowed (1 copy, 2 move,
// 4 link). Render is called on the window system's thread while the drag runs.
struct OutgoingDrag {
  std::vector<std::string> Types;
  unsigned Actions = 0;
  std::function<std::optional<std::string>(const std::string&)> Render;
};
// Whether a drag can go on over other programs: the window system has drags (an
// offscreen one has none) or a runner stands in for it.
bool DesktopDragsAvailable();
// Runs the drag with the window system's pointer grab until it ends: the action the
// program where it was dropped took (one bit of Actions), or 0 for a cancel or a
// refusal. While it runs, our own windows hear it as an incoming drag.
unsigned RunDesktopDrag(const OutgoingDrag& drag);
// Replaces the window system's drag (null restores it), for tests that play the other
// program.
void SetDesktopDragRunner(std::function<unsigned(const OutgoingDrag&)> runner);

}  // namespace desktop

// The shell controls' display strings: column titles, path errors and change event names.
#include "shell/GroveResources.h"

namespace GroveResources {

// The order matters: a title is found by its column number, so index 3 gives "Modified". A title
// inserted in the middle would rename every column after it.
const std::array<std::u16string, 10> STR_COLUMN_TITLES = {u"Name",    u"Size",     u"Type", u"Modified", u"Attributes",
                                                          u"Created", u"Accessed", u"Path", u"DOS Name", u"Custom"};

const std::u16string STR_INVALIDPATH = u"Invalid Path";
// Ends with an opening quote that the first character of STR_ERRORINPATH2 closes, so edit the two
// together.
const std::u16string STR_ERRORINPATH1 = u"Windows can not find \"";
const std::u16string STR_ERRORINPATH2 = u"\" Please check the spelling and try again.";

// The position is the event kind: 2 gives "Item Create" and 10 "Make Directory".
const std::array<std::u16string, 20> STR_EVENT_NAMES = {
    u"Assocciation Changed", u"Attributes",        u"Item Create",      u"Item Delete",    u"Drive Add",
    u"Drive Add GUI",        u"Drive Removed",     u"Free Space",       u"Media Inserted", u"Media Removed",
    u"Make Directory",       u"Network Share",     u"Network Unshare",  u"Folder Rename",  u"Item Rename",
    u"Remove Directory",     u"Server Disconnect", u"Update Directory", u"Update Image",   u"Update Item"};

}  // namespace GroveResources

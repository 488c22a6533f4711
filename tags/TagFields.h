// The one table of tag fields: each field of TTagFull once, with its names in every tag
// format, in the full tag editor and in the catalogue. Readers, writers, copies and the
// editors walk this table instead of naming the fields again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tags/QUMA_OGG.h"
#include "tags/QUMA_RECORDS.h"

// The member of TTagFull that holds a field.
using TTagMember = std::variant<std::u16string TTagFull::*, std::string TTagFull::*, std::int32_t TTagFull::*,
                                ShortString<12> TTagFull::*>;

// The member of TOGGFile that holds a field's first Vorbis comment; none for a field
// without a comment name.
using TOggMember = std::variant<std::monostate, std::u16string TOGGFile::*, std::string TOGGFile::*>;

// The kind of box the full tag editor gives a field; the comment, lyrics and picture have
// pages of their own, built by the editor.
enum class TTagEditorBox { None, Combo, Edit, Page };

struct TTagFieldInfo {
  TTagField Field;
  const char* Name;  // the TTagFull member's name; the editor's box is "ed" + Name
  const char* Label;  // the full editor's caption
  TTagMember Member;
  // Vorbis comment (Ogg and FLAC): its name, or null for none; the member of TOGGFile;
  // the place among the comments written, which fixes their order in the file.
  const char* Vorbis;
  TOggMember OggMember;
  int VorbisOrder;
  const char* ID3v2;  // frame identifier(s) of ID3v2.3 (and ".4" after a "/")
  const char* APEv2;  // item key
  const char* WMA;  // attribute name
  // Bytes the catalogue keeps of a track's value; 0 when it keeps the whole text or no
  // text. CatalogueTrack: the catalogue stores the field with a track.
  std::size_t MaxLength;
  bool CatalogueTrack;
  bool CaseConverted;  // a save with a case mode converts it
  // Where the full tag editor shows it: the kind of box, its page (0 Common, 1 Advanced,
  // …), its row on the page, and a fixed width (0: the box stretches with the window).
  TTagEditorBox EditorBox;
  int EditorPage;
  int EditorRow;
  int EditorWidth;
  // The advanced tag editor's one-line box: its place (1 to kAdvancedEditorFields, the
  // order of the "Common" page's groups; 0 for none) and its caption.
  int AdvancedTag;
  const char* AdvancedLabel;
  // The replace wizard's check box: its place (0 to kReplaceWizardFields - 1), -1 for none.
  int ReplacePlace;
};

// How many one-line boxes the advanced tag editor has, and how many fields the replace
// wizard offers; the table's places are checked against them when it is compiled.
inline constexpr int kAdvancedEditorFields = 20;
inline constexpr int kReplaceWizardFields = 8;

// Row i describes field i.
const std::array<TTagFieldInfo, TagFieldCount>& TagFields();
inline const TTagFieldInfo& TagFieldInfo(TTagField Field) { return TagFields()[static_cast<std::size_t>(Field)]; }

// The fields that have a TOGGFile member, in the order their comments are written.
const std::vector<const TTagFieldInfo*>& VorbisWriteOrder();

// A field's value as text, and a text put into a field: the one road between a tag
// format's text and the row's TTagFull member. A number is "" when 0 (no BPM is no value,
// not "0") and is read as the whole trimmed text's integer, else 0.
std::u16string FieldText(const TTagFull& Tag, const TTagFieldInfo& Row);
std::string FieldTextUTF8(const TTagFull& Tag, const TTagFieldInfo& Row);
void SetFieldText(TTagFull& Tag, const TTagFieldInfo& Row, const std::u16string& Text);
void SetFieldText(TTagFull& Tag, const TTagFieldInfo& Row, const std::string& UTF8);

// The ID3v2.3 frame of a row (its ID3v2 column up to a "/"): tags are written as 2.3,
// and the reader files a 2.4 frame under its 2.3 name. Empty when the row has none.
std::string_view ID3v2FrameID(const TTagFieldInfo& Row);

// Whether a mask chooses a field that some tag format carries (the mood lives in the
// catalogue only): a save of a mask without one has nothing to write.
bool ChoosesTagField(const TTagFieldMask& Fields);

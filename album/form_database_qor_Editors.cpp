// The catalogue window's four editors over the full tag editor: artist, album, track and
// one item. Each fills the dialog's records from the catalogue, runs it, and stores what
// came back; comment rich text travels through the exchange file "Temp/temprtf.dat".
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <variant>

#include "album/form_database_qor.h"
#include "shared/form_TagFull_Editor.h"
#include "uni/UniComCtrls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tags/TagFields.h"
#include "tags/Unicode.h"

namespace {

// Fields left out of the list keep the state a default mask gives them, so a preset has to name
// each field it wants switched on.
TTagFieldMask MaskOf(std::initializer_list<TTagField> Fields) {
  TTagFieldMask mask;
  for (TTagField f : Fields) mask[f] = true;
  return mask;
}

// The three editors' field presets.
const TTagFieldMask& ArtistMask() {
  // Built at the first call and kept for the life of the program, so the returned reference stays
  // valid and each later call costs nothing.
  static const TTagFieldMask m = MaskOf({tfArtist, tfComment, tfImage, tfLink});
  return m;
}
const TTagFieldMask& AlbumMask() {
  static const TTagFieldMask m = MaskOf({tfAlbum, tfYear, tfComment, tfImage, tfLink});
  return m;
}
// A track shows the fields the catalogue stores with it.
const TTagFieldMask& TrackMask() {
  // Filled from the tag field table instead of a list: changing a row's CatalogueTrack flag there
  // changes the track editor too, with nothing to edit here.
  static const TTagFieldMask m = [] {
    TTagFieldMask mask;
    for (const TTagFieldInfo& row : TagFields()) mask[row.Field] = row.CatalogueTrack;
    return mask;
  }();
  return m;
}

// Tag 1 on the calling action means edit; another tag or a null Sender means add. The cast is
// unchecked, so a Sender that is not null must be a TBasicAction.
bool IsEdit(TObject* Sender) { return Sender && static_cast<TBasicAction*>(Sender)->Tag() == 1; }

// Catalogue texts are UTF-8 and the editor's are UTF-16: W converts on the way into the dialog, U
// on the way back.
std::u16string W(const std::string& S) { return UTF8ToWide(S); }
std::string U(const std::u16string& S) { return WideToUTF8(S); }

// Removes the exchange file; a file that cannot be removed is written over or reported
// when it is used.
void RemoveExchange() { std::remove(TFormDB_Editor::ExchangeFileName().c_str()); }

// A text bound for one of the catalogue's text columns, which keep that many characters.
struct TStoredText {
  const char* Label;
  std::u16string Text;
  // Counted in characters, not in bytes or UTF-16 units. The default serves the names and titles;
  // fields from the tag table bring their own length.
  std::size_t Limit = 255;
};

// A track's field with the length its catalogue column keeps.
TStoredText StoredField(const char* Label, const TTagFull& Tag, TTagField Field) {
  const TTagFieldInfo& row = TagFieldInfo(Field);
  TStoredText text{Label, {}, row.MaxLength};
  // The row holds a pointer to a TTagFull member of one of several types. Wide text is taken as it
  // is and UTF-8 is widened; a member of another type leaves the text empty, which can never be
  // reported as cut.
  std::visit(
      [&](auto member) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(Tag.*member)>, std::u16string>)
          text.Text = Tag.*member;
        else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(Tag.*member)>, std::string>)
          text.Text = UTF8ToWide(Tag.*member);
      },
      row.Member);
  return text;
}

// The columns cut what is longer than they keep: the user is told which texts were cut
// before they are stored (lyrics and comments keep their whole text).
void TellCutTexts(HWND Owner, std::initializer_list<TStoredText> Texts) {
  std::string cut;
  // A character such as U+1F600 is the pair D83D DE00: only D83D is counted, since DE00 lies in
  // DC00 to DFFF. So 255 of them fill 510 units and still count as 255, which fits.
  for (const TStoredText& t : Texts) {
    // Characters: UTF-16 units but the second of each surrogate pair.
    const auto characters =
        std::size_t(std::count_if(t.Text.begin(), t.Text.end(), [](char16_t c) { return c < 0xDC00 || c > 0xDFFF; }));
    if (characters > t.Limit) cut += std::string(cut.empty() ? "" : ", ") + t.Label;
  }
  // With nothing cut the user sees no message and storing goes straight on.
  if (cut.empty()) return;
  const std::string text = "The catalogue keeps only the start of these texts; they were cut: " + cut + ".";
  // The box has only an OK button: it informs, and the caller stores the texts whatever the user
  // thinks of the cut.
  MessageBoxA(Owner, text.c_str(), "Catalogue", MB_OK | MB_ICONWARNING);
}

// An artist's or an album's name with the texts of its comment, link and picture.
void TellCutItemTexts(HWND Owner, const char* Label, const std::u16string& Name, const TTextFull& Comment,
                      const TTextFull& Link, const TTextFull& Picture) {
  // Only the link has a length of its own here; the name and the three titles fall back to the
  // default of 255.
  TellCutTexts(Owner,
               {{Label, Name},
                {"Comment title", W(Comment.Title)},
                {"Link", W(Link.Text), TagFieldInfo(tfLink).MaxLength},
                {"Link title", W(Link.Title)},
                {"Picture title", W(Picture.Title)}});
}

}  // namespace

int TFormDB_Editor::RunEditor(TFormTagFull_Editor& Editor) { return ExecuteDialogForm(Editor); }

// Hands the comment to the memo by way of the file: written here as raw bytes, then loaded by the
// memo's own reader. A false result means the dialog must not be run.
bool TFormDB_Editor::LoadExchange(TFormTagFull_Editor& Editor, const std::string& Text) {
  const std::string file = ExchangeFileName();
  try {
    {
      // The inner block ends the stream's life, so the file is complete and closed before the memo
      // opens it by name.
      TFileStream out(file, fmCreate);
      // An empty text still creates an empty file, so the memo has something to load and cannot
      // pick up an earlier comment.
      if (!Text.empty()) out.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
    }
    Editor.mComment->Lines()->LoadFromFile(file);
  } catch (const Exception& E) {
    // An empty memo would be stored over the comment after OK: no dialog this time.
    Application->ShowException(E);
    return false;
  }
  return true;
}

// The way back: the memo writes its rich text to the file and the bytes are read into Text
// unchanged. After a false result Text may be half filled, so callers must not store it.
bool TFormDB_Editor::SaveExchange(TFormTagFull_Editor& Editor, std::string& Text) {
  const std::string file = ExchangeFileName();
  bool ok = true;
  try {
    Editor.mComment->Lines()->SaveToFile(file);
    TFileStream in(file, fmOpenRead | fmShareDenyNone);
    // The string is sized from the stream first, because ReadBuffer fills exactly that many bytes;
    // a file of zero length skips the read.
    Text.assign(static_cast<std::size_t>(in.Size()), '\0');
    if (!Text.empty()) in.ReadBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  } catch (const Exception& E) {
    // Whatever the file holds is not this round's comment: nothing is stored.
    Application->ShowException(E);
    ok = false;
  }
  // Done after the try block, where the stream has already been closed, since Windows would refuse
  // to delete a file still held open. It runs after a failure as well.
  RemoveExchange();
  return ok;
}

// Decides between delete, skip and write for one edited item. The caller must have set the artist,
// album and track IDs before, because the writers copy them into the row.
void TFormDB_Editor::StoreItem(TCatalogItemKind Kind, const TTextFull& Item, bool PlainTextTest) {
  // A picture is judged by its file name, the other kinds by their text, and a title alone is
  // enough to keep any of them. Rich text of an empty memo still holds control words, so
  // PlainTextTest strips it before looking for visible text.
  const bool empty = Kind == ckPicture
      ? Trim(Item.FileName).empty() && Trim(Item.Title).empty()
      : Trim(PlainTextTest ? RichToPlain(Item.Text) : Item.Text).empty() && Trim(Item.Title).empty();
  // For example, blank text and title with ID 7 delete row 7, while the same with ID 0 do nothing.
  if (empty) {
    // An item emptied in the dialog goes; a new empty one was never stored.
    if (Item.ID > 0) DeleteItem(Kind, Item.ID);
    return;
  }
  switch (Kind) {
    case ckLyrics: WriteLyrics(Item); break;
    case ckComment: WriteComment(Item); break;
    case ckPicture: WriteImage(Item); break;
    case ckLink: WriteLink(Item); break;
  }
}

// ---------------------------------------------------------------------------------
// Artist and album

// The full tag editor over an artist's or album's tag with its comment (through the exchange
// file), link and picture; on OK the three items take the edited texts. False when cancelled
// or when the exchange failed (its error shown): then nothing may be stored.
bool TFormDB_Editor::EditWithItems(int& Page, const TTagFieldMask& Mask, const std::string& Caption, TTagFull& Tag,
                                   TDialogDatabaseFields& Fields, TTextFull& Comment, TTextFull& Link,
                                   TTextFull& Picture) {
  TFormTagFull_Editor editor(this);
  editor.SetActivePage(Page);
  editor.SetFieldMask(Mask);
  editor.SetTagFull(Tag);
  editor.SetDialogFields(Fields);
  editor.SetTitle(Caption);
  // Leaving here means the dialog was never shown, so Page and the three items stay as the caller
  // passed them.
  if (!LoadExchange(editor, Comment.Text)) return false;
  // A new artist or album has no stored picture, so Found is false and the editor is given none.
  if (Picture.Found) editor.SetPicture(Picture.FileName, W(Picture.Title));
  const int result = RunEditor(editor);
  // Read before the result is looked at, so the page last used is remembered after a cancel too.
  Page = editor.GetActivePage();
  if (result != mrOk) {
    RemoveExchange();
    return false;
  }
  editor.GetTagFull(Tag);
  // The plain text is fetched only to see whether the comment has visible content; what is stored
  // comes from the exchange file.
  editor.GetCommentText(Tag.Comment);
  editor.GetDialogFields(Fields);
  std::string rich;
  if (!SaveExchange(editor, rich)) return false;
  // A memo holding only blanks still saves non-empty rich text. Clearing it here lets StoreItem
  // see an empty comment and delete the row, without its plain text test.
  Comment.Text = Trim(U(Tag.Comment)).empty() ? std::string() : rich;
  Comment.Title = U(Fields.Values.TitleComment);
  Link.Text = U(Tag.Link);
  Link.Title = U(Fields.Values.LinkTitle);
  Picture.Title = U(Fields.Values.ArtTitle);
  // Both the exported file and one chosen in the dialog come back through Tag.Image. If it and the
  // title are blank, StoreItem deletes the picture.
  Picture.FileName = Tag.Image;
  return true;
}

void TFormDB_Editor::actArtistEditorExecute(TObject* Sender) {
  const bool edit = IsEdit(Sender);
  const TCatalogNodeData* node = FocusedArtistData();
  // Adding an artist needs no focused node; editing takes its ID and name from one.
  if (edit && !node) return;
  RemoveExchange();
  TTagFull tag;
  TDialogDatabaseFields fields;
  TTextFull comment, link, picture;
  std::int32_t artistID = 0;
  std::string caption = "Add new: Artist";
  if (edit) {
    artistID = node->ArtistID;
    // The focused node can also be below an artist, and then the artist's name is in ArtistName,
    // not in Name.
    tag.Artist = W(node->Kind == nkArtist ? node->Name : node->ArtistName);
    comment = ReadComment(artistID, clArtist);
    picture = ReadImage(artistID, clArtist);
    link = ReadLink(artistID, clArtist);
    tag.Comment = W(comment.Text);
    tag.Link = W(link.Text);
    fields.Values.TitleComment = W(comment.Title);
    fields.Values.LinkTitle = W(link.Title);
    fields.Values.ArtTitle = W(picture.Title);
    caption = "Edit: Artist";
  } else {
    tag.Artist = u"New Artist";
  }
  for (TTextFull* item : {&comment, &link, &picture}) item->ArtistID = artistID;
  fields.TitleCommentEnabled = fields.ArtTitleEnabled = fields.LinkTitleEnabled = true;

  if (!EditWithItems(FArtistPage, ArtistMask(), caption, tag, fields, comment, link, picture)) return;
  TellCutItemTexts(HandleAllocated() ? Handle() : nullptr, "Artist", tag.Artist, comment, link, picture);
  const std::int32_t id = WriteArtist(artistID, U(tag.Artist));
  // The ID is known only after WriteArtist: a new artist gets one there, and a stale ID can lead
  // to a new row as well. Storing the items earlier would tie them to the wrong artist.
  for (TTextFull* item : {&comment, &link, &picture}) item->ArtistID = id;
  StoreItem(ckComment, comment);
  StoreItem(ckLink, link);
  StoreItem(ckPicture, picture);
  ReloadTrees(id, 0);
}

void TFormDB_Editor::actAlbumEditorExecute(TObject* Sender) {
  const bool edit = IsEdit(Sender);
  const TCatalogNodeData* node = FocusedArtistData();
  // Needed for adding as well, since the new album goes under the focused node's artist.
  if (!node) return;
  RemoveExchange();
  std::int32_t albumID = node->AlbumID;
  const std::int32_t artistID = node->ArtistID;
  TTagFull tag;
  TDialogDatabaseFields fields;
  TTextFull comment, link, picture;
  std::string caption = "Add new: Album";
  if (edit) {
    if (node->Kind != nkAlbum) return;
    // Year, month and day are read fresh from the catalogue; if the album has been deleted
    // meanwhile, nothing is opened.
    const TFullDBAlbum row = ReadAlbumRow(albumID);
    if (!row.Found) return;
    comment = ReadComment(albumID, clAlbum);
    picture = ReadImage(albumID, clAlbum);
    link = ReadLink(albumID, clAlbum);
    tag.Album = W(row.Name);
    tag.Year = W(std::to_string(row.Year));
    tag.Comment = W(comment.Text);
    tag.Link = W(link.Text);
    fields.Values.TitleComment = W(comment.Title);
    fields.Values.LinkTitle = W(link.Title);
    fields.Values.ArtTitle = W(picture.Title);
    fields.Values.Month = row.Month;
    fields.Values.Day = row.Day;
    caption = "Edit: Album";
  } else {
    // The focused node may itself be an album. With its ID left in place, WriteAlbum would
    // overwrite that album instead of inserting a new one.
    albumID = 0;
    tag.Album = u"new album";
  }
  for (TTextFull* item : {&comment, &link, &picture}) {
    item->ArtistID = artistID;
    item->AlbumID = albumID;
  }
  fields.DayEnabled = fields.MonthEnabled = true;
  fields.TitleCommentEnabled = fields.ArtTitleEnabled = fields.LinkTitleEnabled = true;

  if (!EditWithItems(FAlbumPage, AlbumMask(), caption, tag, fields, comment, link, picture)) return;
  TellCutItemTexts(HandleAllocated() ? Handle() : nullptr, "Album", tag.Album, comment, link, picture);
  TFullDBAlbum row;
  row.Name = U(tag.Album);
  // The year comes back as free text: "1999" gives 1999, while an empty or non-numeric entry gives
  // 0.
  row.Year = StrToIntDef(U(tag.Year), 0);
  row.Month = fields.Values.Month;
  row.Day = fields.Values.Day;
  row.ArtistID = artistID;
  const std::int32_t id = WriteAlbum(albumID, row);
  for (TTextFull* item : {&comment, &link, &picture}) item->AlbumID = id;
  StoreItem(ckComment, comment);
  StoreItem(ckLink, link);
  StoreItem(ckPicture, picture);
  ReloadTrees(artistID, id);
}

// ---------------------------------------------------------------------------------
// Track

void TFormDB_Editor::actTrackEditorExecute(TObject* Sender) {
  const bool edit = IsEdit(Sender);
  const TCatalogNodeData* node = FocusedArtistData();
  if (!node) return;
  if (!edit && node->Kind != nkAlbum) {
    MessageBoxA(HandleAllocated() ? Handle() : nullptr, "Please select Album.", "Tagvane DB Editor",
                MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The tree node's IDs serve a new track; an edit replaces them below with those of the track row
  // itself.
  std::int32_t artistID = node->ArtistID, albumID = node->AlbumID, trackID = 0;
  TTextFull lyrics, comment, picture, link;
  std::string caption = "Add new: Track";
  const TCatalogNodeData* row = nullptr;
  if (edit) {
    row = FocusedTrackData();
    if (!row) return;
    trackID = row->TrackID;
    artistID = row->ArtistID;
    albumID = row->AlbumID;
    lyrics = ReadLyrics(trackID, clTrack);
    comment = ReadComment(trackID, clTrack);
    picture = ReadImage(trackID, clTrack);
    link = ReadLink(trackID, clTrack);
    caption = "Edit: Track";
  }
  // The picture is left out: it is read only for its title in the dialog fields, and this editor
  // does not store it.
  for (TTextFull* item : {&comment, &link, &lyrics}) {
    item->ArtistID = artistID;
    item->AlbumID = albumID;
    item->TrackID = trackID;
  }
  TTagFull tag;
  TDialogDatabaseFields fields;
  fields.TitleCommentEnabled = fields.LinkTitleEnabled = fields.TitleLyricsEnabled = true;
  if (row) {
    fields.Values.TitleComment = W(comment.Title);
    fields.Values.TitleLyrics = W(lyrics.Title);
    fields.Values.LinkTitle = W(link.Title);
    fields.Values.ArtTitle = W(picture.Title);
    tag.Artist = W(row->ArtistName);
    tag.Album = W(row->AlbumName);
    tag.Genre = row->Genre;
    // The longest 32-bit number, with its sign, has 11 characters, so the cut at 12 loses no
    // digit. WriteTrack parses the number back from this text when TrackNum is 0.
    tag.Track = std::to_string(row->TrackNum).substr(0, 12);
    tag.Title = W(row->Name);
    tag.Subtitle = W(row->Subtitle);
    tag.BPM = row->BPM;
    tag.OrArtist = W(row->OrArtist);
    tag.Composer = W(row->Composer);
    tag.Lyricist = W(row->Lyricist);
    tag.Conductor = W(row->Conductor);
    tag.Band = W(row->Band);
    tag.Mood = W(row->Mood);
    tag.Copyright = W(row->Copyright);
    tag.Comment = W(comment.Text);
    tag.Lyrics = W(lyrics.Text);
    tag.Link = W(link.Text);
  }

  TFormTagFull_Editor editor(this);
  editor.SetActivePage(FTrackPage);
  editor.SetFieldMask(TrackMask());
  editor.SetDialogFields(fields);
  editor.SetTagFull(tag);
  editor.SetTitle(caption);
  const int result = RunEditor(editor);
  FTrackPage = editor.GetActivePage();
  if (result != mrOk) return;
  editor.GetTagFull(tag);
  editor.GetDialogFields(fields);
  comment.Text = U(tag.Comment);
  comment.Title = U(fields.Values.TitleComment);
  lyrics.Text = U(tag.Lyrics);
  lyrics.Title = U(fields.Values.TitleLyrics);
  link.Text = U(tag.Link);
  link.Title = U(fields.Values.LinkTitle);
  TellCutTexts(HandleAllocated() ? Handle() : nullptr,
               {StoredField("Title", tag, tfTitle),
                StoredField("Subtitle", tag, tfSubtitle),
                StoredField("Genre", tag, tfGenre),
                StoredField("Original artist", tag, tfOrArtist),
                StoredField("Composer", tag, tfComposer),
                StoredField("Lyricist", tag, tfLyricist),
                StoredField("Conductor", tag, tfConductor),
                StoredField("Band", tag, tfBand),
                StoredField("Mood", tag, tfMood),
                StoredField("Copyright", tag, tfCopyright),
                {"Comment title", fields.Values.TitleComment},
                {"Lyrics title", fields.Values.TitleLyrics},
                StoredField("Link", tag, tfLink),
                {"Link title", fields.Values.LinkTitle}});
  // A trackID of 0 inserts a row; the ID that comes back is what ties the comment, link and lyrics
  // to it.
  const std::int32_t id = WriteTrack(trackID, artistID, albumID, tag);
  for (TTextFull* item : {&comment, &link, &lyrics}) item->TrackID = id;
  StoreItem(ckComment, comment);
  StoreItem(ckLink, link);
  StoreItem(ckLyrics, lyrics);
  // No artist or album row was written, so reloading the tracks of the focused node is enough.
  LoadTracks(TreeArtist->FocusedNode());
}

// ---------------------------------------------------------------------------------
// One item

void TFormDB_Editor::actEditItemExecute() {
  const TCatalogNodeData* d = FocusedItemData();
  if (!d) return;
  // For a node of the item list Kind holds an item kind, not the artist or album kind it has in
  // the tree.
  const auto kind = static_cast<TCatalogItemKind>(d->Kind);
  TTextFull item;
  TTagFull tag;
  TDialogDatabaseFields fields;
  TTagFieldMask mask;
  std::string caption;
  int page = 0;
  // Each case reads the row by its own ID, switches on that one field and its title, and picks the
  // page to open.
  switch (kind) {
    case ckLyrics:
      item = ReadLyrics(d->RowID, clItem);
      tag.Lyrics = W(item.Text);
      fields.Values.TitleLyrics = W(item.Title);
      fields.TitleLyricsEnabled = true;
      mask[tfLyrics] = true;
      caption = "Edit: Lyrics";
      page = 3;
      break;
    case ckComment:
      item = ReadComment(d->RowID, clItem);
      tag.Comment = W(item.Text);
      fields.Values.TitleComment = W(item.Title);
      fields.TitleCommentEnabled = true;
      mask[tfComment] = true;
      caption = "Edit: Comment";
      page = 2;
      break;
    case ckPicture:
      item = ReadImage(d->RowID, clItem);
      fields.ArtTitleEnabled = true;
      mask[tfImage] = true;
      caption = "Edit: Image";
      page = 4;
      break;
    case ckLink:
      item = ReadLink(d->RowID, clItem);
      tag.Link = W(item.Text);
      fields.Values.LinkTitle = W(item.Title);
      fields.LinkTitleEnabled = true;
      mask[tfLink] = true;
      caption = "Edit: Link";
      page = 5;
      break;
  }
  // Gone meanwhile, or a picture that could not be read (its error was shown).
  if (!item.Found) return;
  if (kind == ckComment) RemoveExchange();

  TFormTagFull_Editor editor(this);
  editor.SetActivePage(page);
  editor.SetFieldMask(mask);
  editor.SetTagFull(tag);
  editor.SetDialogFields(fields);
  editor.SetTitle(caption);
  if (kind == ckComment && !LoadExchange(editor, item.Text)) return;
  if (kind == ckPicture) editor.SetPicture(item.FileName, W(item.Title));
  const int result = RunEditor(editor);
  if (result != mrOk) {
    if (kind == ckComment) RemoveExchange();
    return;
  }
  editor.GetTagFull(tag);
  editor.GetCommentText(tag.Comment);
  editor.GetDialogFields(fields);
  // The rich text lands directly in item.Text, which is why the comment case below fills in only
  // the title.
  if (kind == ckComment && !SaveExchange(editor, item.Text)) return;
  switch (kind) {
    case ckLyrics:
      item.Text = U(tag.Lyrics);
      item.Title = U(fields.Values.TitleLyrics);
      break;
    case ckComment: item.Title = U(fields.Values.TitleComment); break;
    case ckPicture:
      item.Title = U(fields.Values.ArtTitle);
      item.FileName = tag.Image;
      break;
    case ckLink:
      item.Text = U(tag.Link);
      item.Title = U(fields.Values.LinkTitle);
      break;
  }
  // The comment text is still raw rich text here, so it needs the plain text test; EditWithItems
  // has already cleared blank ones.
  StoreItem(kind, item, kind == ckComment);
  LoadTracks(TreeArtist->FocusedNode());
}

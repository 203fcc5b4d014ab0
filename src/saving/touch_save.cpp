/*
 * Takes the names the user types through to a written picture. Dialog answers come in at
 * TouchSave::answer, which hands the text to name_folder while st.namefolder is 1 and to
 * name_picture when it is 0 in save mode; both check it with name_refusal_text. name_picture
 * settles m_file and sets st.lock, and export_picture, which has to run after it, writes that file
 * and ends save mode. An empty string from the name and folder checks means no objection.
 */
#include "saving/touch_save.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <optional>

#include "core/notice.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "saving/touch_export.h"

namespace saving {

namespace {

// Bytes beyond ASCII can be negative in a plain char, for which tolower is undefined, hence the
// cast to unsigned char.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "Colorized_A" + digits + ".png" and the like: a name the program numbers.
bool numbered(const std::string& name, const std::string& stem, const std::string& ending) {
  // The size test demands at least one digit, since all_of is true for an empty string:
  // "colorized_a12.png" leaves "12" and counts, "colorized_a.png" does not.
  if (name.size() <= stem.size() + ending.size() || !name.starts_with(stem) || !name.ends_with(ending))
    return false;
  const std::string digits = name.substr(stem.size(), name.size() - stem.size() - ending.size());
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The folder the public-folder service gave, made if it is not there; why not, or "".
std::string folder_made(const std::string& path) {
  std::error_code ec;
  const auto p = platform::path_of(path);
  if (std::filesystem::is_directory(p, ec)) return "";
  // The return value is not used, because it is false for a folder already there too; the second
  // look at the path decides.
  std::filesystem::create_directories(p, ec);
  if (std::filesystem::is_directory(p, ec)) return "";
  if (ec) return ec.message();
  return "something else has that name";
}

}  // namespace

// ---- Names ----

bool usable_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length 3 is needed: without it the string would end at the NUL, and a name holding one
  // would pass.
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string refused_name_text(const std::string& name) {
  if (name.empty()) return "Not saved: the name is empty";
  return "Not saved: a name cannot be . or .. or hold / or \\";
}

std::string system_name_refusal(const std::string& on_disk, NameRules rules) {
  if (rules != NameRules::Windows || on_disk.empty()) return "";
  // Without the cast the bytes of accented letters could be negative and count as control
  // characters.
  for (char c : on_disk)
    if (static_cast<unsigned char>(c) < 32 || std::string("*?<>|\":").find(c) != std::string::npos)
      return "Windows names cannot hold * ? < > | \" : or control characters";
  if (on_disk.back() == '.' || on_disk.back() == ' ') return "Windows names cannot end in a dot or a blank";
  // A device's name stays the device's with any ending ("nul.png") and blanks before it.
  std::string stem = lower(on_disk.substr(0, on_disk.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static const std::array<const char*, 4> kDevices = {"con", "prn", "aux", "nul"};
  bool device = std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end();
  // "COM7.png" gives the stem "com7" and is refused; "com0" and "com10" pass.
  if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' &&
      stem[3] <= '9')
    device = true;
  // Lowering keeps the length, so the stem's size cuts the name out of on_disk as it was typed.
  if (device) return "Windows keeps the name " + on_disk.substr(0, stem.size()) + " for a device";
  return "";
}

bool program_file_name(const std::string& name) {
  // These are compared with the lowered name, so an entry added here must be in lower case, as
  // "isnamed.txt" is for kIsNamedFile.
  static const std::array<const char*, 8> kOwn = {"isnamed.txt", "thename.txt", "osfname.txt", "bnwa.txt",
                                                  "bnwb.txt",    "ldcheck.txt", "bkg.png",     "def_pic.png"};
  const std::string n = lower(name);
  if (std::find(kOwn.begin(), kOwn.end(), n) != kOwn.end()) return true;
  return numbered(n, "colorized_a", ".png") || numbered(n, "colorized_b", ".png") ||
         numbered(n, "line_draw", ".png");
}

std::string name_refusal_text(const std::string& typed, const std::string& on_disk, bool in_storage,
                              NameRules rules) {
  // The typed text is judged first, so that an empty picture name is caught before its ".png"
  // hides it. After that "bkg" is refused as a picture in the storage, where it would be bkg.png,
  // but not in a public folder.
  if (!usable_name(typed)) return refused_name_text(typed);
  if (in_storage && program_file_name(on_disk))
    return "Not saved: " + on_disk + " is one of the program's own files";
  const std::string why = system_name_refusal(on_disk, rules);
  return why.empty() ? "" : "Not saved: " + why;
}

std::string touch_file(const core::App& app, const std::string& folder, const std::string& name) {
  const std::string file = name + ".png";
  return folder.empty() ? app.storage_path(file) : platform::join_path(folder, file);
}

// ---- The name files ----

std::string write_name_files(const core::App& app, const std::string& folder, const std::string& shown) {
  struct NameFile {
    std::string path, text;
    std::optional<std::string> before;  // its contents until now; none when there was no file
  };
  std::array<NameFile, 3> files = {NameFile{app.storage_path(kIsNamedFile), "0", {}},
                                   NameFile{app.storage_path(kTheNameFile), folder, {}},
                                   NameFile{app.storage_path(kFolderNameFile), shown, {}}};
  // All three are read before the first write, or there would be nothing to put back.
  for (NameFile& f : files) f.before = platform::read_text(f.path);
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string why;
    // If the third write fails (i = 2), files 0 and 1 are put back; one that did not exist before
    // is removed, not left empty.
    if (platform::write_text(files[i].path, files[i].text, &why)) continue;
    // Each write replaces its file whole, so putting back the earlier ones restores the set.
    for (std::size_t k = 0; k < i; ++k) {
      std::error_code ec;
      if (files[k].before)
        platform::write_text(files[k].path, *files[k].before);
      else
        std::filesystem::remove(platform::path_of(files[k].path), ec);
    }
    // A failure without words must still return some, since "" tells the caller that the files
    // were written.
    return why.empty() ? "it could not be written" : why;
  }
  return "";
}

// ---- Asking ----

bool ask_picture_name(core::App& app) {
  // While namefolder is 1, answer() would take the text for a folder's name, so no picture name is
  // asked for.
  if (app.st.namefolder != 0 || !app.services.dialogs) return false;
  app.services.dialogs->request_text(kPictureNamePrompt, kSaveCaption, kCancelCaption);
  return true;
}

void TouchSave::ask_folder_name(core::App& app) {
  // Must be read before the next line overwrites it; keep_earlier_folder goes by this value when
  // the dialog names nothing.
  m_named_before = app.st.namefolder;
  app.st.namefolder = 1;
  if (app.services.dialogs)
    app.services.dialogs->request_text(kFolderNamePrompt, kSaveCaption, kCancelCaption);
}

// ---- Answers ----

TouchSave::Next TouchSave::answer(core::App& app, const platform::AsyncResult& r) {
  core::AppState& st = app.st;
  if (r.kind != platform::AsyncResult::Kind::TextInput) return Next::Nothing;
  if (!r.accepted) {
    // Cancelled: nothing is named; a folder named before stays the folder.
    keep_earlier_folder(app);
    m_replace_name.clear();
    return Next::Nothing;
  }
  // Each case sees what the earlier one changed.
  if (st.namefolder == 1) name_folder(app, r.text);
  // name_folder leaves namefolder at 0 when it succeeds, so in save mode one answer "trip" names
  // both the folder and trip.png.
  if (st.namefolder == 0 && st.saveorload == saveorload::kSave) return name_picture(app, r.text);
  return Next::Nothing;
}

void TouchSave::keep_earlier_folder(core::App& app) {
  // Only a folder that was named before brings back 0. After a first dialog that names nothing,
  // namefolder stays 1 and the next text is again taken as a folder's name.
  if (app.st.namefolder == 1 && m_named_before == 0) app.st.namefolder = 0;
  m_named_before = -1;
}

void TouchSave::name_folder(core::App& app, const std::string& text) {
  core::AppState& st = app.st;
  platform::System* sys = app.services.system;
  auto refuse = [&](const std::string& words) {
    if (sys) sys->toast(words);
    keep_earlier_folder(app);
  };
  // Public folders are made among the program's own files, so those names are refused.
  if (const std::string why = name_refusal_text(text, text, true); !why.empty()) return refuse(why);
  // Without a system service the path stays empty, no folder is made, and touch_file puts the
  // pictures in the program's storage.
  const std::string folder = sys ? sys->public_folder(text, "") : "";
  if (const std::string why = folder.empty() ? "" : folder_made(folder); !why.empty())
    return refuse("Could not make folder " + text + ": " + why);
  // The state is changed only from here on, after the last refusal, so a refused name leaves the
  // earlier folder's path and shown name as they were.
  m_named_before = -1;
  st.str4 = text;
  st.fldrname = text + "\\";
  st.folder1 = folder;
  st.namefolder = 0;
  // The folder serves this run even when the next start cannot find it again.
  if (const std::string why = write_name_files(app, st.folder1, st.fldrname); !why.empty() && sys)
    sys->toast("Folder " + text + " not remembered: " + why);
}

TouchSave::Next TouchSave::name_picture(core::App& app, const std::string& text) {
  core::AppState& st = app.st;
  platform::System* sys = app.services.system;
  const std::string file = touch_file(app, st.folder1, text);
  if (const std::string why = name_refusal_text(text, text + ".png", st.folder1.empty()); !why.empty()) {
    if (sys) sys->toast(why);
    return Next::Nothing;
  }
  // A picture of that name is replaced only when the same name is typed again.
  if (platform::file_exists(file) && text != m_replace_name) {
    // With sunset.png there, the first "sunset" is kept and asked about, and a second "sunset"
    // goes through. Another name that is taken starts the question afresh; a free one is used at
    // once.
    m_replace_name = text;
    if (app.services.dialogs)
      app.services.dialogs->request_text("\"" + text + ".png\" exists. Type the name again#to replace it",
                                         kSaveCaption, kCancelCaption);
    return Next::Nothing;
  }
  // Forgotten once used, so that the next save under this name asks again.
  m_replace_name.clear();
  fldr = text;
  st.savename = st.folder1.empty() ? fldr + ".png" : st.folder1 + "\\" + fldr + ".png";
  // export_picture writes to this path, while st.savename holds the form joined with "\".
  m_file = file;
  // The export comes once a frame has been drawn without the controls.
  st.lock = 1;
  return Next::Export;
}

// ---- The export ----

std::string TouchSave::export_picture(core::App& app) {
  core::AppState& st = app.st;
  // The picture is made first because touch_picture reads st.savechoice, which is reset below.
  const render::Bitmap picture = touch_picture(app);
  const core::SaveOutcome out =
      core::write_picture(m_file, picture, picture.rect(), st.fldrname + fldr + ".png");
  // Save mode ends whether or not the file was written, so after a failure the user has to start
  // the save again. The lock set by name_picture is released here.
  st.saveorload = saveorload::kEditing;
  st.savechoice = savechoice::kNone;
  st.lock = 0;
  return out.saved ? st.fldrname + fldr + ".png" : out.words;
}

}  // namespace saving

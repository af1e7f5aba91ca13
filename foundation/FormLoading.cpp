#include "foundation/FormLoading.h"

#include <vector>

#include "foundation/LangPacks.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Forms.h"

namespace {
// The components read by the load in progress; an inner load keeps its own list.
std::vector<TComponent*>* gLoadList = nullptr;

std::string ReadWholeFile(const std::string& path) {
  TFileStream f(path, fmOpenRead | fmShareDenyWrite);
  std::string data(static_cast<size_t>(f.GetSize()), '\0');
  if (!data.empty()) f.ReadBuffer(data.data(), data.size());
  return data;
}
}  // namespace

std::string LocalizedFormFileName(const std::string& className) {
  return "Dialogs\\" + (className.empty() ? className : className.substr(1)) + ".txt";
}

std::optional<std::string> LoadLocalizedFormText(const std::string& className) {
  std::string path;
  if (!ExtractPackFile(LocalizedFormFileName(className), path)) return std::nullopt;
  std::string text;
  try {
    text = ReadWholeFile(path);
  } catch (const Exception&) {
    return std::nullopt;
  }
  text += "\xFF\xFF";  // the end mark
  std::string stream(kFormSignature);
  if (!ConvertFormText(text, stream)) return std::nullopt;  // the built-in form is used, silently
  return stream;
}

bool ReadClassFormResources(const std::string& className, TForm* instance) {
  TResource res = FindResource("FORMS", className);
  if (!res) return false;
  std::vector<TComponent*> touched = ReadComponentStream(res.Text(), instance, false);
  if (gLoadList) gLoadList->insert(gLoadList->end(), touched.begin(), touched.end());
  // A translation may only change texts, sizes, positions and font sizes of what the built-in
  // description created; the reader's limited mode ignores everything else in it.
  if (std::optional<std::string> local = LoadLocalizedFormText(className)) {
    try {
      ReadComponentStream(*local, instance, true);
    } catch (const EReadError&) {
      // A damaged translation leaves the built-in texts in place.
    }
  }
  return true;
}

bool LoadFormResources(TForm* instance) {
  std::vector<TComponent*> list;
  std::vector<TComponent*>* outer = gLoadList;
  gLoadList = &list;
  struct TRestore {
    std::vector<TComponent*>* outer;
    ~TRestore() { gLoadList = outer; }
  } restore{outer};
  bool any = false;
  for (const std::string& cls : instance->FormClassChain()) any |= ReadClassFormResources(cls, instance);
  for (TComponent* c : list) c->Loaded();
  return any;
}

void InstallFormLoader() { FormResourceLoader = &LoadFormResources; }

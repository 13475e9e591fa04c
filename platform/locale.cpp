#include "platform/locale.h"

#include <exception>
#include <string>
#include <string_view>

#include "platform/environment.h"

namespace halvex {
namespace {

struct LocaleLanguage {
  std::string_view name;
  uint16_t id;
};

// Only a full language_TERRITORY name is trusted: a bare "zh" could as well be Taiwan's or
// Hong Kong's Chinese, and only Chinese (PRC) selects the Chinese texts.
constexpr LocaleLanguage kLanguages[] = {
    {"zh_CN", 2052}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh_SG", 4100}, {"zh_MO", 5124},
    {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_IE", 6153},
    {"en_NZ", 5129}, {"de_DE", 1031}, {"de_AT", 3079}, {"de_CH", 2055}, {"fr_FR", 1036},
    {"fr_CA", 3084}, {"fr_BE", 2060}, {"fr_CH", 4108}, {"es_ES", 3082}, {"es_MX", 2058},
    {"it_IT", 1040}, {"pt_BR", 1046}, {"pt_PT", 2070}, {"nl_NL", 1043}, {"ru_RU", 1049},
    {"pl_PL", 1045}, {"cs_CZ", 1029}, {"sv_SE", 1053}, {"da_DK", 1030}, {"fi_FI", 1035},
    {"nb_NO", 1044}, {"tr_TR", 1055}, {"ja_JP", 1041}, {"ko_KR", 1042}, {"th_TH", 1054},
    {"vi_VN", 1066},
};

constexpr uint16_t kLangEnglishUs = 1033;

}  // namespace

uint16_t LanguageIdFromLocaleName(const char* name) {
  if (name == nullptr) return kLangEnglishUs;
  std::string_view locale(name);
  // "zh_CN.UTF-8@latin": the codeset and the modifier do not change the language.
  locale = locale.substr(0, locale.find_first_of(".@"));
  for (const LocaleLanguage& language : kLanguages) {
    if (language.name == locale) return language.id;
  }
  return kLangEnglishUs;
}

uint16_t GetUserDefaultUILanguage() {
  // A user (or a test) can ask for another language than the system's, e.g. 1033 for English
  // on a Chinese system.
  if (const auto forced = ReadEnvironment("HALVEX_UI_LANGUAGE")) {
    try {
      const unsigned long id = std::stoul(*forced);
      if (id > 0 && id <= 0xFFFF) return static_cast<uint16_t>(id);
    } catch (const std::exception&) {
      // Not a number: the system decides.
    }
  }
  return SystemUiLanguage();
}

}  // namespace halvex

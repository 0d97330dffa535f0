/*
 * Maps libzip error codes to short German reasons and logs the library's own text each time. A
 * bare code is first wrapped in a temporary zip_error_t, so both overloads share one switch.
 */
#include "util/zip_error.hpp"

#include <spdlog/spdlog.h>

namespace veltro {

std::string zip_error_reason(zip_error_t* error) {
  const int code = zip_error_code_zip(error);
  spdlog::warn("ZIP-Bibliothek meldet: {}", zip_error_strerror(error));
  switch (code) {
    case ZIP_ER_NOZIP: return "keine ZIP-Datei";
    case ZIP_ER_INCONS: return "ZIP-Verzeichnis beschädigt";
    case ZIP_ER_EOF: return "Archiv endet vorzeitig";
    case ZIP_ER_CRC: return "Prüfsumme stimmt nicht";
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return "Daten beschädigt";
    case ZIP_ER_COMPNOTSUPP: return "Kompressionsart nicht unterstützt";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return "Eintrag ist verschlüsselt";
    case ZIP_ER_MULTIDISK: return "mehrteilige ZIP-Archive werden nicht unterstützt";
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL: return "Archivdatei nicht lesbar";
    case ZIP_ER_MEMORY: return "kein Speicher";
    // Keeps the number, so codes without their own wording can still be told apart.
    default: return "ZIP-Archiv nicht lesbar (Fehler " + std::to_string(code) + ")";
  }
}

std::string zip_error_reason(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // Built before zip_error_fini, because the text from zip_error_strerror can live in memory the
  // error object owns.
  std::string reason = zip_error_reason(&error);
  zip_error_fini(&error);
  return reason;
}

}  // namespace veltro

/*
 * Turns the error code of a failed file read into Czech text: one function words the cause, the
 * other a step the user can take, if there is one. Both work from the code alone and test the same
 * groups of errors, so a change to a group in one usually needs its match in the other.
 */
#include "core/labels_files.h"

#include "core/safe_file.h"

#include <cerrno>

namespace tessaline::Labels {

std::string readFailure(const std::error_code& error) {
    // The reader's own refusal of a pipe, a socket or a device.
    if (error == FileError::notRegular) return "není to obyčejný soubor";
    // The reads ended before the size the file kept.
    if (error == FileError::shortRead) return "soubor se nepodařilo přečíst celý";
    // Errno numbers have their meaning only in these two categories; another category may use the
    // same number for something else, so its errors skip the switch.
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        switch (error.value()) {
        case EACCES:
        case EPERM: return "chybí oprávnění ke čtení";
        case EISDIR: return "na místě souboru je složka";
        // What opening a socket, or a device that has no driver, gives.
        case ENXIO:
        case ENODEV: return "není to obyčejný soubor";
        case EIO: return "chyba vstupu a výstupu";
        case EMFILE:
        case ENFILE: return "je otevřeno příliš mnoho souborů";
        case ESTALE: return "zastaralý odkaz na síťový soubor";
        case ENOMEM: return "nedostatek paměti";
        case EFBIG: return "soubor je příliš velký";
        case ELOOP: return "symbolické odkazy tvoří smyčku";
        default: break;
        }
    }
    // Codes not listed, such as ENOENT, get their category's own message, which need not be Czech.
    return error.message();
}

std::optional<std::string> readRemedy(const std::error_code& error) {
    const bool system = error.category() == std::generic_category() || error.category() == std::system_category();
    if (system && error.value() == EISDIR)
        return "Složku na jeho místě přesuň jinam nebo smaž; bot pak soubor zapíše znovu.";
    if (error == FileError::notRegular || (system && (error.value() == ENXIO || error.value() == ENODEV)))
        return "Co je na jeho místě, přesuň jinam nebo smaž; bot pak soubor zapíše znovu.";
    if (system && (error.value() == EACCES || error.value() == EPERM))
        return "Vrať souboru jako vlastníka tvého uživatele a právo ke čtení (chown, chmod 600).";
    // EIO, for example, has a cause above but no remedy, so callers must handle absence.
    return std::nullopt;
}

} // namespace tessaline::Labels

/*
 * Picks the text for an empty search by whether another tab matches.
 */
#include "core/labels_search.h"

namespace tessaline::Labels {

std::string searchNothingHere(bool elsewhere) {
    return elsewhere ? "Tady hledání nic nenašlo, jinde ano:" : "Hledání nic nenašlo.";
}

} // namespace tessaline::Labels

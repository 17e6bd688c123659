/*
 * Hands out one shared line-feed string, built on first call.
 */
#include "frame/GlobalCR.h"

namespace GlobalCR {

const std::string& cr()
{
    static const std::string lineFeed(1, '\n');
    return lineFeed;
}

} // namespace GlobalCR

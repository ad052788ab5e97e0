#pragma once

/// The resolving merge: removes what a navigation bar leaves once its navigation links are gone, so that neither
/// the screen nor print shows empty bars.

#include <string>

namespace kestrane {

/// Works on a page body as the serializer writes it, with kRemovedLinkMark where navigation links were. An
/// element goes, with everything in it, when a removed link stood in it and nothing else is left in it but
/// separators (spaces, "|", brackets, arrows, punctuation) and elements emptied the same way; table cells stay
/// while their row does, so that columns keep their places. A bar that declares itself navigation goes once no
/// other link, image or control is left in it, whatever its labels say: DocBook's navheader and navfooter, NAV and
/// role=navigation after a navigation link went, and Texinfo's header whose links are next, prev, up, contents and
/// index. Nothing holding an id or an anchor name goes. A removed element leaves a kRemovedLinkMark, so that the
/// separators around it are cleaned as those around a link are. A body whose markup does not nest as the
/// serializer writes it is left as it is.
void RemoveEmptiedNavigationBars(std::string& body);

/// Brackets around a removed link, spaces inside them or not ("[ Contents ]"), go with it.
void RemoveBracketsAroundRemovedLinks(std::string& body);

}  // namespace kestrane

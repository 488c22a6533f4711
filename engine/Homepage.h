// The product's home page: the one address that every place showing or opening it uses
// (the HTML export's footer and its no-template message, the About box, the Help menu).
#pragma once

// The product has no site of its own, so its home page is a name under the reserved
// ".invalid" domain.
inline constexpr const char* TAGVANE_HOMEPAGE = "https://tagvane.norlith.invalid/";

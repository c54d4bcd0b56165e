#pragma once
// The embedded images under ":/new/...", ":/SynRes/..." and ":/ttreerep/..." (library
// corvane_images). Linking the library registers them; calling this makes sure of it.
void InitImageResources();

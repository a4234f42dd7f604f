// Internals of the outside colour-management back end for its tests. Not for use outside color/icc.
#ifndef LUMORA_COLOR_ICC_LOGOSYNC_BACKEND_INTERNAL_H
#define LUMORA_COLOR_ICC_LOGOSYNC_BACKEND_INTERNAL_H

// Forgets the binding (the library stays loaded), so that tests can bind again under other settings.
void cmm_logosync_reset_for_tests();

#endif  // LUMORA_COLOR_ICC_LOGOSYNC_BACKEND_INTERNAL_H

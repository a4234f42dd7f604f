// What the preview tables keep to themselves and their tests.
#ifndef LUMORA_COLOR_CONVERT_DATA_PREVIEW_TABLE_INTERNAL_H
#define LUMORA_COLOR_CONVERT_DATA_PREVIEW_TABLE_INTERNAL_H

// Drops the process-wide corner override, so that a test starts as a fresh process does.
void preview_corners_forget() noexcept;

#endif  // LUMORA_COLOR_CONVERT_DATA_PREVIEW_TABLE_INTERNAL_H

// What the font, paragraph and parameterised commands share: the toggle rule of an on/off
// attribute and the calls that follow a change of the Format Brush.
#pragma once

#include <cstdint>

// The new value of an on/off attribute whose current value is given: 1 when undefined; while
// the brush takes the command, undefined when it is 0 (the brush stops carrying it); else the
// value switched.
int32_t ToggledAttrValue(int32_t current, bool brush);
// The Format Palette drops the name of the entry loaded into the brush.
void ForgetBrushPaletteEntry();
// The command bars show the formats again.
void RefreshCommandControls();
// The find-and-replace criteria commands (9001/9002, 9301/9302, 12001/12002, 12441/12442): the
// dialog on the criterion of the find or replace side; false for any other id.
bool RunFindCriterionCommand(int32_t id);

/*
 * Fills a shape's properties for a horizontal rule, raising an unset or too small height to 30 and
 * keeping a larger one.
 */
#include "document/HorizontalLine.h"

#include "document/Shapes.h"

void InitHorizontalLineShape(TShapeProps& props) {
  const int32_t height = props.GetProp(spHeightHR);
  if (height == kShapeNone || height < 30) props.SetProp(spHeightHR, 30);
  props.SetProp(spFilled, 1);
  props.SetProp(spLine, 0);
  props.SetProp(spStandardHR, 1);
  props.SetProp(spNoShadeHR, 1);
  props.SetProp(spHorizRule, 1);
}

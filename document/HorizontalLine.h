// The horizontal line of the Horizontal Line dialog: the drawing properties every such line starts
// with.
#pragma once

class TShapeProps;

// A height of at least 30, filled, no outline, a standard unshaded rule.
void InitHorizontalLineShape(TShapeProps& props);

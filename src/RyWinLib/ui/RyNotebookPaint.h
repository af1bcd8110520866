#pragma once
// The notebook's look: the desk, the back pages and the page, the binding, the tabs with their
// texts and shapes, the status line and the page-turning buttons, each where the layout put it.

class QPainter;

namespace orvel {

class RyNotebook;
struct RyNotebookGeometry;

/// Draws the notebook as geometry places its parts, in its palette, font and style.
void RyPaintNotebook(QPainter& painter, const RyNotebook& notebook,
                     const RyNotebookGeometry& geometry);

} // namespace orvel

/*
 * Reads a table's grid settings after the container's own attributes and works out a column width
 * when none is given.
 */
#include "ui/Table.h"

#include "engine/support/XMLAttributes.h"

namespace UI {

void CTable::readAttributes(const CXMLAttributes& attributes)
{
    CContainer::readAttributes(attributes);
    firstColumnWidth = attributes.getFloat("separator", 0.0f);
    columns = attributes.getInt("ncols", 1);
    rowHeight = attributes.getFloat("height_rows", -1.0f);
    space = attributes.getFloat("space", 5.0f);
    // Widths are percentages: four columns without a separator get 25 each, while a single column
    // keeps 0.
    if (columns > 1 && firstColumnWidth == 0.0f)
        firstColumnWidth = 100.0f / float(columns);
}

} // namespace UI

#pragma once
// Start-up registration of the widget layer's classes that stored layouts
// create by name.

// Registers "TcxGrid", "TcxGridLevel", "TcxGridDBBandedTableView",
// "TcxGridDBBandedColumn" and "TcxGridBand" in the class registry. A column
// is made only for a grid table view as owner, a band only for a view's
// bands, a grid only for a widget owner (or none). Calling it again changes
// nothing.
void RegisterGuiClasses();

// (filled in by the piece that owns this file)

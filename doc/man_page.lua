-- man_page.lua - what sc5view's man page wants of doc/sc5view.md, for pandoc: the page begins at the
-- manual's first section (the title and the lines above it say what the file is), the manual's
-- sections are the page's, with their headings in capitals as man pages have them, and the tables are
-- narrowed so that their columns (pandoc gives them 70 ens together) and the gaps of 3 between them fit
-- the 68 ens of text that a terminal of 80 columns leaves.
local function upper(s)
  return pandoc.Str(pandoc.text.upper(s.text))
end

function Table(tbl)
  local share = math.min(1, (68 - 3 * (#tbl.colspecs - 1)) / 70)
  for i, spec in ipairs(tbl.colspecs) do
    local width = spec[2]
    if type(width) == "number" then tbl.colspecs[i] = {spec[1], width * share} end
  end
  return tbl
end

function Pandoc(doc)
  local blocks = pandoc.List()
  local begun = false
  for _, block in ipairs(doc.blocks) do
    if block.t == "Header" and block.level == 2 then begun = true end
    if begun then
      if block.t == "Header" then
        block.level = block.level - 1
        if block.level == 1 then block = pandoc.walk_block(block, {Str = upper}) end
      end
      blocks:insert(block)
    end
  end
  doc.blocks = blocks
  return doc
end

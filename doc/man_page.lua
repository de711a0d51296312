-- man_page.lua - what sc5view's man page wants of doc/sc5view.md, for pandoc: the page begins at the
-- manual's first section (the title and the lines above it say what the file is), the manual's
-- sections are the page's, with their headings in capitals as man pages have them, and the tables are
-- narrowed so that their columns (pandoc gives them 70 ens together) and the gaps of 3 between them fit
-- the 68 ens of text that a terminal of 80 columns leaves.
local function upper(s)
  return pandoc.Str(pandoc.text.upper(s.text))
end

-- A table's widths are shares of the page; a column of no width of its own keeps 0 (pandoc's default).
function Table(tbl)
  local simple = pandoc.utils.to_simple_table(tbl)
  local share = math.min(1, (68 - 3 * (#simple.widths - 1)) / 70)
  for i, width in ipairs(simple.widths) do simple.widths[i] = width * share end
  return pandoc.utils.from_simple_table(simple)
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

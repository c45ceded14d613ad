-- A tenant's database as a German Windows product makes it: its text in Windows-1252, the
-- default character set of every text column; first, before any table.
alter database set default character set WIN1252;
commit;

SELECT a, :a, :f FROM t WHERE x = 'It''s' -- c
 AND y >= 1.5e-3; /* x */ DELETE [T]
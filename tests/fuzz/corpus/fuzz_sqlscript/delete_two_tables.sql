SELECT k FROM a;
DELETE FROM a, b WHERE a.k = b.k;

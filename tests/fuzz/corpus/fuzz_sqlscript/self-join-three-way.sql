SELECT COUNT(*) FROM a a1 JOIN a a2 ON a1.k = a2.k JOIN a a3 ON a2.k = a3.k

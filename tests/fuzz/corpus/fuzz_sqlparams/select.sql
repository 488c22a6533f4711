select * from t where a = :A and b = ':x' -- :c
/* :d */ and e = :"F g"